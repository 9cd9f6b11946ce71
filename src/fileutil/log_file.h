// The messages window's log file: once opened, every message that AddMelding receives is also
// written to it as one line, while bit value 1 of the window's LogFileCommandMode is set.
//
// The log opens through FileOpen, so its mode keyword decides whether it is replaced, appended
// to or asked for. Lines are written as Windows-1252 bytes (the code page of the component's
// text files), each followed by CR LF. The file stays open while the component is loaded.
#pragma once

#include "common/variant.h"

namespace quandrel::fileutil {

// The filter of the log file's dialogs.
inline constexpr const char* kLogFileFilter = "Logfiles (*.log)|*.log|Alle bestanden (*.*)|*.*";

// Opens the log file and makes it the window's (messages::alg()):
// 1. An empty `LogFileName` (no value, or "") becomes the setting "LogFile" of section "Main"
//    (default "QuandrelOCX.Log"); the caller's variable receives it.
// 2. LogFileNumber becomes what FileOpen answers for `LogFileName`, kLogFileFilter, `FileMode`
//    and `FileDir` (-1 when the open failed, which switches the writing off); `LogFileName`
//    receives what FileOpen puts in its name.
// 3. LogFileCommandMode becomes `FileCommandMode` as a 16-bit integer: odd numbers write every
//    later message, even ones open the file but write nothing.
// 4. The settings "LogFile" (the name) and "CommandMode" (the mode in decimal) are saved, also
//    after a failed open.
// An earlier log file stays open but is no longer written. Failures of the settings store and a
// `FileCommandMode` that is not a number reach the caller; failures of the open show only as -1.
void OpenLogFile(Variant& LogFileName, const Variant& FileMode, const Variant& FileCommandMode,
                 const Variant& FileDir = Variant::missing());

}  // namespace quandrel::fileutil
