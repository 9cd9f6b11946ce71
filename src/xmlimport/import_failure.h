// The import's failure flag `XMLFout`, one per thread and shared by the whole XML import.
//
// The public faces of the import set it as they end, each in one place: GetXML and cutElement
// on a failure, the public StoreXML on a failure, and LeesXML after every file it stores,
// telling the host whether that file failed (a rehearsal leaves it alone). Nothing else clears
// it; inside the import, failures travel as exceptions, and their reports leave the flag alone.
#pragma once

namespace quandrel::xmlimport {

// This thread's flag, false until a failure sets it.
bool& XMLFout();

// Clears the flag: the intake at the start of every file, and tests.
void resetXMLFout();

}  // namespace quandrel::xmlimport
