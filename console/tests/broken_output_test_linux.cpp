// Standard output that cannot be written: a message on standard error and
// exit status 4, never a clean end to a stream cut short. The check itself
// runs to its end and leaves the log as ever.
#include <gtest/gtest.h>

#include "child_process.h"
#include "console_test_support.h"
#include "test_files.h"

namespace {

const struct {
    const char *title;
    BrokenOutput output;
    const char *reason;
} kOutputs[] = {
    {"full_device", BrokenOutput::FullDevice, "No space left on device"},
    {"closed_pipe", BrokenOutput::ClosedPipe, "Broken pipe"},
};

TEST(BrokenOutput, EndsWithAMessageAndExitStatusFour) {
    ScratchDir dir;
    WriteBytes(dir / "sound.db", "");
    WriteBytes(dir / "notes.db", std::string(2000, 'x'));
    const ChildResult intact = RunChild(DbcheckProgram(), {dir.Path()});
    ASSERT_EQ(intact.exitStatus, 1);
    const std::string log = ReadBytes(dir / "vorlan.log");
    for (const auto &output : kOutputs) {
        for (const char *format : {"--no-progress", "--json"}) {
            SCOPED_TRACE(std::string(output.title) + " " + format);
            const ChildResult broken = RunChildWithBrokenOutput(DbcheckProgram(), {format, dir.Path()}, output.output);
            ASSERT_TRUE(broken.started);
            EXPECT_EQ(broken.exitStatus, 4);
            EXPECT_EQ(broken.err, std::string("tarno-dbcheck: standard output could not be written (") + output.reason +
                                      "); the output is incomplete\n");
            EXPECT_EQ(ReadBytes(dir / "vorlan.log"), log);
        }
    }
}

} // namespace
