// The control's identity as hosts and registration see it: type library, class, interfaces,
// programmatic name, version resource and dispatch identifiers. They never change: hosts and
// registrations find the control by these names and numbers.
#pragma once

#include <quandrel/version.h>

#include <cstdint>

namespace quandrel::control::identity {

inline constexpr const char* kTypeLibraryName = "QuandrelOCX";
inline constexpr const char* kTypeLibraryId = "{D79C3A2A-409F-40F6-AB5B-712FCB5BC68C}";
inline constexpr int kTypeLibraryMajor = 40;
inline constexpr int kTypeLibraryMinor = 0;
inline constexpr const char* kTypeLibraryHelpText = "QuandrelOCX";

inline constexpr const char* kClassName = "UploadData";
inline constexpr const char* kClassId = "{5EEB959D-A31E-4713-A425-AE5A3F19E2E0}";
inline constexpr const char* kProgId = "QuandrelOCX.UploadData";
inline constexpr const char* kInterfaceName = "_UploadData";
inline constexpr const char* kInterfaceId = "{9C37AEFE-302E-49C4-838A-F40243898E93}";
inline constexpr const char* kEventInterfaceName = "__UploadData";
inline constexpr const char* kEventInterfaceId = "{034DBA0A-AF5D-484D-9912-A21171AD4E4C}";

// Set client site first, activate when visible, inside-out, cannot link inside, recompose on
// resize.
inline constexpr uint32_t kMiscStatus = 0x20191;
inline constexpr int kToolboxBitmapResource = 30000;

inline constexpr const char* kFileVersion = "1.00";
inline constexpr const char* kProductVersion = "1.00";
inline constexpr const char* kInternalName = "Quandrel";
inline constexpr const char* kOriginalFileName = "Quandrel.ocx";
inline constexpr uint16_t kVersionLocale = 0x0409;

// The version the control shows at initialisation: the component's own.
inline constexpr const char* kControlVersion = QUANDREL_VERSION_STRING;

// Dispatch identifiers of the members of _UploadData, in the interface's order.
namespace dispid {
inline constexpr int32_t kScaleWidth = 0x40030000;
inline constexpr int32_t kScaleHeight = 0x40030001;
inline constexpr int32_t kVersion = 0x40030002;
inline constexpr int32_t kDbMain = 0x40030004;
inline constexpr int32_t kOnline = 0x68030000;
inline constexpr int32_t kSetWS = 0x60030002;
inline constexpr int32_t kSetDatabase = 0x60030003;
inline constexpr int32_t kInputDirectory = 0x60030004;
}  // namespace dispid

}  // namespace quandrel::control::identity
