// dbg_lock.hpp — the debugging lock DbgThreadingLock (a plain lock that logs every use to a file).
#pragma once

namespace fw {

// Makes the class DbgThreadingLock and binds it as a module global.
void makeDbgThreadingLock();

}  // namespace fw
