// The writer under signals: a write killed by a signal leaves no temporary file and ends as the
// signal would; the program's own handlers are back once a write is over.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/system_call_faults.h"
#include "tests/support/temp_dir.h"
#include "tests/support/writer_checks.h"

namespace raravoz {
namespace {

using namespace raravoz::testing;

// A write killed by each signal leaves no temporary file and ends with that signal; a write
// that finishes puts the earlier handlers back.
TEST(AtomicWrite, SignalsRemoveTheTemporaryFileAndEndTheProgram) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        TempDir dir;
        dir.Write("a.gif");
        dir.Write("raravoz.htm", "earlier page");
        const auto before = Entries(dir.path());
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The write stops until the signal comes, once the temporary file exists.
            BeforeEachCall<&SystemCalls::write>([&](int, const void*, size_t) {
                if (::write(ready[1], "w", 1) != 1) _exit(3);
                for (;;) pause();
                return 0;
            });
            MakePageError(dir.text());
            _exit(0);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        EXPECT_EQ(Entries(dir.path()).size(), before.size() + 1) << "no temporary file to remove";
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << strsignal(signal) << ": status " << status;
        EXPECT_EQ(Entries(dir.path()), before) << strsignal(signal);
        EXPECT_EQ(ReadFile(dir.path() / "raravoz.htm"), "earlier page");
    }

    // Handlers are only there during a write, and an ignored signal is left ignored.
    TempDir dir;
    dir.Write("a.gif");
    struct sigaction custom = {}, ignore = {}, earlierTerm, earlierPipe, term, pipeAction;
    custom.sa_handler = [](int) {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &custom, &earlierTerm);
    sigaction(SIGPIPE, &ignore, &earlierPipe);
    {
        RestoreSystemCalls restore;
        BeforeEachCall<&SystemCalls::write>([&](int, const void*, size_t) {
            struct sigaction during;
            sigaction(SIGPIPE, nullptr, &during);
            EXPECT_EQ(during.sa_handler, SIG_IGN);
            sigaction(SIGTERM, nullptr, &during);
            EXPECT_NE(during.sa_handler, custom.sa_handler);
            return 0;
        });
        EXPECT_EQ(MakePageError(dir.text()), "");
    }
    sigaction(SIGTERM, &earlierTerm, &term);
    sigaction(SIGPIPE, &earlierPipe, &pipeAction);
    EXPECT_EQ(term.sa_handler, custom.sa_handler);
    EXPECT_EQ(pipeAction.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace raravoz
#endif
