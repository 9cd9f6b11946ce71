// The import's failure flag `XMLFout`, one per thread and shared by the whole XML import.
//
// Extraction and the element store report their own failures and set it; the file intake
// clears it when it starts on a file and tests it after every call, which is how it learns that
// a step below it failed. Nothing but the intake clears it.
#pragma once

namespace quandrel::xmlimport {

// This thread's flag, false until a failure sets it.
bool& XMLFout();

// Clears the flag: the intake at the start of every file, and tests.
void resetXMLFout();

}  // namespace quandrel::xmlimport
