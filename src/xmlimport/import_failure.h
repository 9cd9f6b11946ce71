// The import's failure flag `XMLFout`, one per thread and shared by the whole XML import.
//
// The places that turn a failure of the import into its boxes set it: GetXML and cutElement,
// the public StoreXML, and the intake for every file that fails. The intake clears it when it
// starts on a file, so that after each file it tells the host whether that file failed. Nothing
// but the intake clears it; inside the import, failures travel as exceptions, not by the flag.
#pragma once

namespace quandrel::xmlimport {

// This thread's flag, false until a failure sets it.
bool& XMLFout();

// Clears the flag: the intake at the start of every file, and tests.
void resetXMLFout();

}  // namespace quandrel::xmlimport
