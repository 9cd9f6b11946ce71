/*
 * Keeps the failure flag per thread, so one thread's failure leaves another's flag alone.
 */
#include "xmlimport/import_failure.h"

namespace quandrel::xmlimport {

bool& XMLFout() {
    thread_local bool flag = false;
    return flag;
}

void resetXMLFout() {
    XMLFout() = false;
}

}  // namespace quandrel::xmlimport
