#include "datalog/Logger.h"

// The lock lives for the whole process: both viewers' containers share it and it
// outlives every one of them.
platform::RecursiveLock& datalogLock()
{
    static platform::RecursiveLock* lock = new platform::RecursiveLock;
    return *lock;
}
