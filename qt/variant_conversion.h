// Loosely typed values across the Qt boundary: Variant <-> QVariant, so that Qt hosts (and
// Qt's meta-object calls by name) pass the same values the component works with. Engine
// objects travel as ObjectHandle.
#pragma once

#include <QMetaType>
#include <QVariant>

#include "common/export.h"
#include "common/variant.h"

namespace quandrel::qt {

// An engine or host object (workspace, database) inside a QVariant.
struct ObjectHandle {
    std::shared_ptr<Object> object;
};

// The markers for null and for a left-out argument, which QVariant has no kinds for.
struct NullValue {};
struct MissingValue {};

QUANDREL_EXPORT QVariant toQVariant(const Variant& value);
QUANDREL_EXPORT Variant fromQVariant(const QVariant& value);

}  // namespace quandrel::qt

Q_DECLARE_METATYPE(quandrel::qt::ObjectHandle)
Q_DECLARE_METATYPE(quandrel::qt::NullValue)
Q_DECLARE_METATYPE(quandrel::qt::MissingValue)
