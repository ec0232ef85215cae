// Another process holding a database the way the format's writers lock it
// (fcntl on Linux, the lock bytes on Windows), for the tests of the
// programs that meet held databases (tarno-dbcheck, tarno-dbsalvage, the
// salvage dialog).
#ifndef TARNO_TESTING_HELD_DATABASE_H
#define TARNO_TESTING_HELD_DATABASE_H

#include <string>

#include "child_process.h"
#include "scratch_folder.h"

// Holds the database at `path` from construction until `milliseconds`
// after it took the lock (or until the end of scope). Held() is false when
// it could not take the lock.
class HeldDatabase {
public:
    HeldDatabase(const std::string &path, int milliseconds);
    bool Held() const { return held_; }
    // Waits until the holder has let go and ended; its exit status.
    int WaitReleased() { return holder_.Wait(); }

private:
    testkit::ScratchFolder scratch_; // for the holder's ready mark, outside the database's folder
    BackgroundChild holder_;
    bool held_ = false;
};

#endif
