/*
 * Turns failure numbers into the two things the rest of the component asks of them: a Dutch
 * sentence, and whether the database is out of reach. Both are plain switches without state, so
 * any number may be asked at any time and neither function throws a Failure of its own. The raise
 * function puts the sentence into the exception it throws, while the yes or no answer works on the
 * number alone, so wording can change without changing which failures stop a batch.
 */
#include "common/failure_numbers.h"

namespace quandrel::failures {

std::string describe(int32_t number) {
    // The texts name no table, field or file and end without a full stop, because raise appends
    // the detail in brackets: kTableLocked with detail "Main" gives "De tabel is vergrendeld door
    // een andere gebruiker (Main)". Two constants with the same value would not compile here, so
    // each case keeps a number of its own.
    switch (number) {
        case kInvalidProcedureCall:
            return "Ongeldige aanroep of ongeldig argument";
        case kOverflow:
            return "Overloop: het getal past niet";
        case kOutOfMemory:
            return "Onvoldoende geheugen";
        case kSubscriptOutOfRange:
            return "Index valt buiten het bereik";
        case kTypeMismatch:
            return "Typen komen niet overeen";
        case kBadFileName:
            return "Ongeldige bestandsnaam of ongeldig bestandsnummer";
        case kFileNotFound:
            return "Bestand niet gevonden";
        case kFileAlreadyOpen:
            return "Bestand is al geopend";
        case kFileAlreadyExists:
            return "Bestand bestaat al";
        case kDiskFull:
            return "Schijf vol";
        case kTooManyFiles:
            return "Te veel bestanden geopend";
        case kPermissionDenied:
            return "Toegang geweigerd";
        case kPathFileAccess:
            return "Fout bij toegang tot pad of bestand";
        case kPathNotFound:
            return "Pad niet gevonden";
        case kObjectVariableNotSet:
            return "Objectvariabele is niet ingesteld";
        case kInvalidUseOfNull:
            return "Ongeldig gebruik van Null";
        case kObjectRequired:
            return "Object vereist";
        case kArgumentNotOptional:
            return "Argument is niet optioneel";
        case kDialogCancelled:
            return "Dialoogvenster geannuleerd";
        // Number 3001, apart from kInvalidProcedureCall (5), though the texts are close; the
        // number in front of the message tells them apart.
        case kInvalidArgument:
            return "Ongeldig argument";
        case kTableExists:
            return "De tabel bestaat al";
        case kObjectExists:
            return "Het object bestaat al";
        case kNoCurrentRecord:
            return "Er is geen huidige record";
        case kNoTransaction:
            return "Er is geen transactie actief";
        case kDiskOrNetwork:
            return "Schijf- of netwerkfout";
        // This case and the five after it are the ones meansOutOfReach answers true for. A new
        // number for an unreachable database needs a case in both switches: without one there, it
        // would not count as a reason to stop a batch.
        case kDatabaseUnknown:
            return "De database bestaat niet op de server";
        case kLoginRefused:
            return "Aanmelden bij de database geweigerd: gebruikersnaam of wachtwoord onjuist";
        case kServerUnreachable:
            return "De databaseserver is niet bereikbaar";
        case kHostUnknown:
            return "De naam van de databaseserver is onbekend";
        case kDatabaseLost:
            return "De database is tijdens het werk onbereikbaar geworden";
        case kNotADatabase:
            return "Het bestand is geen database: niet-herkende database-indeling";
        case kTableNotFound:
            return "De tabel of query kan niet worden gevonden";
        case kFieldTooSmall:
            return "Het veld is te klein voor de hoeveelheid gegevens";
        case kFieldNotUpdatable:
            return "Het veld kan niet worden bijgewerkt";
        case kDuplicateField:
            return "Het veld is meer dan eens gedefinieerd";
        case kOperationNotSupported:
            return "Deze bewerking wordt niet ondersteund";
        case kTableLocked:
            return "De tabel is vergrendeld door een andere gebruiker";
        case kExclusiveLock:
            return "De tabel kan niet voor exclusief gebruik worden vergrendeld";
        case kItemNotFound:
            return "Het item komt niet voor in deze verzameling";
        case kFieldRequired:
            return "Het veld moet een waarde hebben (Null is niet toegestaan)";
        case kZeroLengthString:
            return "Het veld mag geen lege tekenreeks zijn";
        case kObjectClosed:
            return "Het object is ongeldig of niet meer ingesteld";
        case kDataTypeConversion:
            return "Fout bij het omzetten van het gegevenstype";
        case kUpdateWithoutAddNew:
            return "Bijwerken zonder AddNew: er is geen nieuwe record";
        case kDuplicateValue:
            return "De waarde komt al voor in een veld dat elke waarde maar eens toelaat";
        case kReadOnly:
            return "Kan niet bijwerken: de database of het object is alleen-lezen";
        case kInvalidName:
            return "De naam is niet geldig";
        case kInvalidFieldType:
            return "Ongeldig gegevenstype voor het veld";
        case kNoFieldDefined:
            return "Er is geen veld gedefinieerd: de tabel kan niet worden toegevoegd";
        case kValidationRule:
            return "De record voldoet niet aan een validatieregel van de tabel";
        // A number without a case still gets a usable text that carries the number itself: 1234
        // gives "Toepassingsfout 1234".
        default:
            return "Toepassingsfout " + std::to_string(number);
    }
}

bool meansOutOfReach(int32_t number) {
    switch (number) {
        case kDatabaseUnknown:
        case kLoginRefused:
        case kServerUnreachable:
        case kHostUnknown:
        case kDatabaseLost:
        case kNotADatabase:
            return true;
        // Unknown numbers land here too, as do kDiskOrNetwork and kTableLocked: such a failure is
        // taken to concern the file at hand, not the ones after it.
        default:
            return false;
    }
}

}  // namespace quandrel::failures
