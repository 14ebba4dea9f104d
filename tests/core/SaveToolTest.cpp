/*
 * Runs the save tool as a separate process and checks its exit code, output and error text. The
 * first test lets SaveHandler write a save, then takes it through dump, decode and encode to prove
 * the round trip. The second feeds it hand-made bad files and bad command lines. Store and tool
 * meet only through files in the fixture's temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "core/SaveFormat.h"
#include "core/SaveHandler.h"
#include "support/TempDir.h"

namespace km {
namespace {

struct ToolRun {
    int exitCode;
    std::string out, err;
};

// Runs the real kettlemark-save binary on a file.
ToolRun RunTool(const test::TempDir& dir, const std::string& args) {
    // Each run overwrites these two files, but their text is copied into the returned ToolRun, so
    // earlier results stay usable. The shell sees args as written, which is why callers wrap file
    // names with Quoted.
    const std::string out = (dir / "tool.out").string(), err = (dir / "tool.err").string();
    const std::string command =
        std::string("'") + KETTLEMARK_SAVE_TOOL + "' " + args + " >'" + out + "' 2>'" + err + "'";
    int status = std::system(command.c_str());
    // A tool that did not exit normally, for example one killed by a signal, gives -1, which no
    // real exit status can equal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFile(out), test::ReadFile(err)};
}

class SaveToolTest : public ::testing::Test {
protected:
    void SetUp() override { SaveHandler::ResetForTests(); }
    void TearDown() override { SaveHandler::ResetForTests(); }
    std::string Quoted(const std::string& name) const { return "'" + (dir / name).string() + "'"; }
    test::TempDir dir;
    test::LogCapture log;
};

TEST_F(SaveToolTest, DumpsDecodesAndReEncodesASaveTheStoreWrote) {
    SaveHandler::SetDataFolder(dir.path());
    SaveHandler::SetInt("Level", 3, false);
    SaveHandler::SetDouble("Gold", 1.5e20, false);
    SaveHandler::SetFloat("XP", 250.5f, false);
    // The value holds a colon, which also parts key from value in the decoded text, so "Name:Ann:
    // the bold" must still read as key Name.
    SaveHandler::SetString("Name", "Ann: the bold", false);
    SaveHandler::SetDateTime("LastSeen", DateTime::FromCivil(2023, 12, 18, 14, 40, 0), false);
    SaveHandler::SaveState();

    ToolRun dump = RunTool(dir, "dump " + Quoted("save.txt"));
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.out,
              "integers (1)\n  Level: 3\n"
              "doubles (1)\n  Gold: 1.5E+20\n"
              "floats (1)\n  XP: 250.5\n"
              "texts (2)\n  Name: Ann: the bold\n  LastSeen: 12/18/2023 2:40:00 PM\n");
    EXPECT_EQ(dump.err, "");

    ToolRun decode = RunTool(dir, "decode " + Quoted("save.txt"));
    EXPECT_EQ(decode.exitCode, 0) << decode.err;
    EXPECT_EQ(decode.out,
              "SaveVersion: 2\nLevel:3;|Gold:1.5E+20;|XP:250.5;|Name:Ann: the "
              "bold;LastSeen:12/18/2023 2:40:00 PM;|");

    // Written without an added newline, since the comparison below is byte for byte.
    test::WriteFile(dir / "plain.txt", decode.out);
    ToolRun encode = RunTool(dir, "encode " + Quoted("plain.txt"));
    EXPECT_EQ(encode.exitCode, 0) << encode.err;
    EXPECT_EQ(encode.out, test::ReadFile(dir / "save.txt")) << "encode undoes decode byte for byte";
}

TEST_F(SaveToolTest, BadInputGetsAClearErrorAndANonZeroExit) {
    // The good entry follows the bad one, so seeing Stars proves that reading goes on past the
    // damage.
    std::vector<uint8_t> damaged = SaveFormat::Scramble("SaveVersion: 2\nLevel:x;Stars:2;||||");
    test::WriteFile(dir / "damaged.txt", std::string(damaged.begin(), damaged.end()));
    ToolRun dump = RunTool(dir, "dump " + Quoted("damaged.txt"));
    EXPECT_EQ(dump.exitCode, 1);
    EXPECT_NE(dump.out.find("  Stars: 2\n"), std::string::npos)
        << "what reads is still shown: " << dump.out;
    EXPECT_NE(dump.err.find("the value of 'Level' does not read as a whole number"),
              std::string::npos)
        << dump.err;

    // The entry itself is well formed, leaving the version as the reason to refuse.
    std::vector<uint8_t> other = SaveFormat::Scramble("SaveVersion: 1\nLevel:3;||||");
    test::WriteFile(dir / "old.txt", std::string(other.begin(), other.end()));
    ToolRun old = RunTool(dir, "dump " + Quoted("old.txt"));
    EXPECT_EQ(old.exitCode, 1);
    EXPECT_NE(old.err.find("save version 1"), std::string::npos) << old.err;

    ToolRun missing = RunTool(dir, "decode " + Quoted("absent.txt"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;

    ToolRun usage = RunTool(dir, "");
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("usage:"), std::string::npos) << usage.err;
    // The same damaged file gave 1 under dump; 2 shows that the command line is what was rejected.
    ToolRun unknown = RunTool(dir, "undump " + Quoted("damaged.txt"));
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("unknown command 'undump'"), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace km
