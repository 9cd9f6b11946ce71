/*
 * Checks a relation on its own, before any look at the database, and returns it as the definition
 * type that the engines store.
 */
#include "dbase/relation_checks.h"

namespace quandrel::dbase {

std::shared_ptr<RelationDefinition> relationToAppend(const std::shared_ptr<Relation>& relation) {
    auto definition = std::dynamic_pointer_cast<RelationDefinition>(relation);
    // The cast gives null for a null pointer as well as for another kind of Relation, so both fail
    // here.
    if (!definition || definition->frozen()) {
        failures::raise(failures::kInvalidArgument, source::kRelation,
                        "de relatie is niet met CreateRelation gemaakt of al toegevoegd");
    }
    const std::string& name = definition->Name();
    // Only this one bit is tested: attributes of 0 are refused, and other bits set beside it do
    // not matter.
    if ((definition->Attributes() & relation_attribute::kDontEnforce) == 0) {
        failures::raise(failures::kOperationNotSupported, source::kRelation,
                        name +
                            ": referentiële integriteit wordt niet afgedwongen; geef "
                            "attribuut 2 mee");
    }
    if (definition->fields().empty())
        failures::raise(failures::kInvalidArgument, source::kRelation, name + ": geen velden");
    return definition;
}

}  // namespace quandrel::dbase
