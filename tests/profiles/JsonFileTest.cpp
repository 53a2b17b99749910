/*
 * Tests the JSON file layer and the atomic file helpers. Reading turns a file into text and parses
 * it; a missing, non-regular, too large or invalid file reads as a null value. Writing produces
 * the styled layout through a temporary file, so a failed write leaves the old file untouched. A
 * damaged file is set aside before it is rewritten. The small typed accessors and text helpers are
 * tested too, each test working in its own TestFolder.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>

#include "platform/DebugSink.h"
#include "platform/AtomicFile.h"
#include "profiles/JsonFile.h"
#include "tests/profiles/TestFolder.h"

namespace quorix {
namespace {

using test::CountFilesStartingWith;
using test::Exists;
using test::ReadText;
using test::TestFolder;
using test::WriteText;

TEST(JsonFileTest, MissingFileReadsEmptyAndNull) {
    TestFolder dir;
    // A missing file and an empty path both give empty text and a null value, not an error.
    EXPECT_EQ(readjsonFile(dir / "none.json"), "");
    EXPECT_TRUE(ReadJsonValue(dir / "none.json").isNull());
    EXPECT_TRUE(ReadJsonValue("").isNull());
}

TEST(JsonFileTest, ReadsBytesAndParses) {
    TestFolder dir;
    // The text holds a // comment, so the parser must accept comments. readjsonFile must return
    // the bytes unchanged.
    const std::string text = "{\"x\": 5, // note\n \"y\": [1, 2]}";
    WriteText(dir / "a.json", text);
    EXPECT_EQ(readjsonFile(dir / "a.json"), text);
    Json::Value v = ReadJsonValue(dir / "a.json");
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(v["x"].asInt(), 5);
    EXPECT_EQ(v["y"].size(), 2u);
}

TEST(JsonFileTest, BadContentReadsAsNull) {
    TestFolder dir;
    // Every case must parse to null. They cover truncation, invalid and overlong UTF-8, text after
    // the document, and 600 levels of nesting, which the reader's depth limit must reject.
    const std::string cases[] = {
        "",                                     // empty
        "not json at all",                      // not JSON
        "{\"Device\": [{\"LightInfo\": {\"Red\"",  // truncated
        "{\"name\": \"\xff\xfe\"}",             // not UTF-8
        "{\"a\": \"\xC0\xAF\"}",                // overlong encoding
        "{\"a\": 1} trailing",                  // garbage after the document
        std::string(600, '[') + std::string(600, ']'),  // nesting too deep
    };
    int n = 0;
    for (const std::string& text : cases) {
        const std::string path = dir / ("bad" + std::to_string(n++) + ".json");
        WriteText(path, text);
        // n has already been incremented when the message is built, so case numbers in failure
        // messages start at 1.
        EXPECT_TRUE(ReadJsonValue(path).isNull()) << "case " << n;
    }
}

TEST(JsonFileTest, ByteOrderMarkIsAccepted) {
    TestFolder dir;
    // A leading UTF-8 byte order mark is skipped before parsing.
    WriteText(dir / "bom.json", "\xEF\xBB\xBF{\"a\": 1}");
    EXPECT_EQ(ReadJsonValue(dir / "bom.json")["a"].asInt(), 1);
}

TEST(JsonFileTest, NonRegularFilesAreNeverOpened) {
    TestFolder dir;
    // Opening a FIFO for reading blocks while no writer exists, so the file type must be checked
    // before opening. A folder and /dev/zero, a device that never ends, must also read as null.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(ReadJsonValue(dir / "pipe").isNull());  // would block if opened for reading
    std::filesystem::create_directory(dir / "folder");
    EXPECT_TRUE(ReadJsonValue(dir / "folder").isNull());
    EXPECT_TRUE(ReadJsonValue("/dev/zero").isNull());
}

TEST(JsonFileTest, VeryLargeFileReadsAsNull) {
    TestFolder dir;
    {
        std::ofstream out(dir / "big.json", std::ios::binary);
        // Seeking past kMaxStoredFileBytes makes a file just over the limit without writing that
        // many bytes. ReadRegularFile must report TooLarge, and parsing must give null.
        out << "[";
        out.seekp(static_cast<std::streamoff>(kMaxStoredFileBytes) + 10);
        out << "]";
    }
    std::string bytes;
    EXPECT_EQ(ReadRegularFile(dir / "big.json", bytes), FileReadStatus::TooLarge);
    EXPECT_TRUE(ReadJsonValue(dir / "big.json").isNull());
}

TEST(JsonFileTest, WritesStyledLayoutWithOneLineEnd) {
    TestFolder dir;
    Json::Value v;
    v["b"] = 1;
    v["a"]["c"] = "x";
    v["list"].append(1);
    v["list"].append(2);
    EXPECT_EQ(WriteJsonValue(dir / "s.json", v), 0);
    // The expected layout sorts members by name, indents by three spaces, uses " : " between name
    // and value, keeps a short array of numbers on one line and ends with one newline. Reading it
    // back must give an equal value.
    EXPECT_EQ(ReadText(dir / "s.json"),
              "{\n   \"a\" : {\n      \"c\" : \"x\"\n   },\n   \"b\" : 1,\n   \"list\" : [ 1, 2 ]\n}\n");
    EXPECT_EQ(ReadJsonValue(dir / "s.json"), v);
}

TEST(JsonFileTest, WriteIntoMissingFolderFailsAndIsLoggedOnce) {
    TestFolder dir;
    std::vector<std::string> lines;
    DebugSink::Instance().SetCapture([&](std::string_view text) { lines.emplace_back(text); });
    // WriteJsonValue returns 0 even when it fails, while WriteJsonFile returns false. Each failed
    // call must log exactly one line.
    EXPECT_EQ(WriteJsonValue(dir / "no/such/file.json", Json::Value(1)), 0);  // the old contract
    EXPECT_FALSE(WriteJsonFile(dir / "no/such/file.json", Json::Value(1)));
    // Silences the sink before lines is read.
    DebugSink::Instance().Silence();
    int failures = 0;
    for (const std::string& line : lines) {
        failures += line.find("WriteJsonValue failed") != std::string::npos;
    }
    EXPECT_EQ(failures, 2);  // one line per failed write
}

TEST(JsonFileTest, WriteOverAFolderFailsAndLeavesIt) {
    TestFolder dir;
    std::filesystem::create_directory(dir / "taken");
    // Writing where a folder stands must fail, leave the folder in place and leave no temporary
    // file behind.
    EXPECT_FALSE(WriteJsonFile(dir / "taken", Json::Value(1)));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    EXPECT_EQ(CountFilesStartingWith(dir.Path(), "taken.tmp"), 0);
}

// A write that fails half-way (here: the file size limit) leaves the old file as it was and no
// temporary file behind.
TEST(JsonFileTest, FailedWriteLeavesOldFileUntouched) {
    TestFolder dir;
    const std::string path = dir / "p.Json";
    WriteText(path, "{\"old\": true}\n");
    // The write runs in a forked child, so the 64-byte file size limit and the ignored SIGXFSZ
    // affect only that process. With the signal ignored, an oversized write fails with an error
    // instead of killing the child. Exit code 0 therefore means the write failed, as intended.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Json::Value big;
        big["data"] = std::string(10000, 'x');
        ::_exit(WriteJsonFile(path, big) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
    // The old content must be intact, and no temporary file named after the target may remain.
    EXPECT_EQ(ReadText(path), "{\"old\": true}\n");
    EXPECT_EQ(CountFilesStartingWith(dir.Path(), "p.Json.tmp"), 0);
}

TEST(JsonFileTest, AtomicWriteKeepsPermissionsAndFollowsLinks) {
    TestFolder dir;
    const std::string path = dir / "f.json";
    WriteText(path, "1");
    ::chmod(path.c_str(), 0640);
    // The atomic write must keep the 0640 mode of the file it replaces.
    ASSERT_TRUE(WriteFileAtomically(path, "2"));
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadText(path), "2");

    // Written through a symlink, the new content must reach the target while the link itself stays
    // a link.
    std::filesystem::create_symlink(path, dir / "link.json");
    ASSERT_TRUE(WriteFileAtomically(dir / "link.json", "3"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.json"));
    EXPECT_EQ(ReadText(path), "3");
}

TEST(JsonFileTest, CopyFileAtomically) {
    TestFolder dir;
    // The embedded NUL byte checks that all three bytes are copied. Copying a missing source must
    // fail and create nothing.
    WriteText(dir / "src", std::string("a\0b", 3));
    ASSERT_TRUE(CopyFileAtomically(dir / "src", dir / "dst"));
    EXPECT_EQ(ReadText(dir / "dst"), std::string("a\0b", 3));
    EXPECT_FALSE(CopyFileAtomically(dir / "none", dir / "dst2"));
    EXPECT_FALSE(Exists(dir / "dst2"));
}

TEST(JsonFileTest, DamagedFileIsSetAsideBeforeRewrite) {
    TestFolder dir;
    const std::string path = dir / "d.Json";
    WriteText(path, "{\"Device\": [ {\"Light");
    bool ok = false;
    // A truncated document reads as null with ok set to true. The file is moved aside under a name
    // starting with d.Json.damaged-, so a rewrite can start fresh without losing the old bytes.
    EXPECT_TRUE(ReadJsonForRewrite(path, &ok).isNull());
    EXPECT_TRUE(ok);
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(CountFilesStartingWith(dir.Path(), "d.Json.damaged-"), 1);

    // A missing file needs no copy; a parsed object comes back unchanged.
    EXPECT_TRUE(ReadJsonForRewrite(path, &ok).isNull());
    EXPECT_TRUE(ok);
    WriteText(path, "{\"a\": 1}");
    EXPECT_EQ(ReadJsonForRewrite(path, &ok)["a"].asInt(), 1);
    EXPECT_EQ(CountFilesStartingWith(dir.Path(), "d.Json.damaged-"), 1);
    // Valid JSON that is not an object is no document of ours either.
    WriteText(path, "[1, 2]");
    // An array parses but is not an object, so it is also moved aside, raising the count to 2.
    EXPECT_TRUE(ReadJsonForRewrite(path, &ok).isNull());
    EXPECT_EQ(CountFilesStartingWith(dir.Path(), "d.Json.damaged-"), 2);
}

TEST(JsonFileTest, TimestampIdFormat) {
    const std::string id = MakeTimestampId();
    const std::string shape = "dddd_dd_dd_dd_dd_dd_ddd";  // year _ month _ … _ millisecond
    ASSERT_EQ(id.size(), shape.size()) << id;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // Each position must hold a digit exactly where the shape has 'd', and a non-digit
        // everywhere else.
        EXPECT_EQ(shape[i] == 'd', std::isdigit(static_cast<unsigned char>(id[i])) != 0) << id;
    }
}

TEST(JsonFileTest, TextConversions) {
    EXPECT_EQ(ToHex8(0xFF00A0u), "00FF00A0");
    EXPECT_EQ(ToHex8(0xDEADBEEFu), "DEADBEEF");
    EXPECT_EQ(FileBaseName("/home/u/profiles/my.profile.json"), "my.profile");
    EXPECT_EQ(FileBaseName("C:\\data\\macro.mac"), "macro");
    EXPECT_EQ(FileBaseName("plain"), "plain");
    EXPECT_EQ(Utf8ToWide("a\xE7\xAC\xAC"), std::wstring(L"a\u7B2C"));
    EXPECT_EQ(WideToUtf8(L"\u7B2C\U0001F600"), "\xE7\xAC\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide("\xff"), std::wstring(L"\uFFFD"));
    EXPECT_EQ(WideToAnsi(L"abc"), "abc");
    EXPECT_TRUE(EqualsNoCase("Macro_1", "MACRO_1"));
    EXPECT_FALSE(EqualsNoCase("macro_1", "macro_10"));
    EXPECT_TRUE(IsBlank(" \t"));
    EXPECT_FALSE(IsBlank(" a "));
}

TEST(JsonFileTest, WrongTypesReadAsMissing) {
    Json::Value v;
    ASSERT_TRUE(ParseJsonText(R"({"n": 7, "s": "12", "big": 1e300, "u": 18446744073709551615,
                                  "neg": -2, "real": 3.9, "arr": [1], "obj": {"a": 1}, "t": true})",
                              v));
    // JsonInt reads a string and the too-large real 1e300 as 0. It truncates 3.9 to 3, reads true
    // as 1 and gives the fallback 9 for an array. The largest unsigned 64-bit value keeps its low
    // byte 0xFF.
    EXPECT_EQ(JsonInt(JsonMember(v, "n")), 7);
    EXPECT_EQ(JsonInt(JsonMember(v, "s")), 0);
    EXPECT_EQ(JsonInt(JsonMember(v, "big")), 0);
    EXPECT_EQ(JsonInt(JsonMember(v, "u")) & 0xFF, 0xFF);
    EXPECT_EQ(JsonInt(JsonMember(v, "neg")), -2);
    EXPECT_EQ(JsonInt(JsonMember(v, "real")), 3);
    EXPECT_EQ(JsonInt(JsonMember(v, "arr"), 9), 9);
    EXPECT_EQ(JsonInt(JsonMember(v, "t")), 1);
    // Member and element lookups on the wrong type return null instead of converting, and so do
    // indices that are negative or out of range.
    EXPECT_TRUE(JsonMember(JsonMember(v, "arr"), "a").isNull());  // an array has no members
    EXPECT_TRUE(JsonElement(JsonMember(v, "obj"), 0).isNull());   // an object has no elements
    EXPECT_TRUE(JsonElement(JsonMember(v, "arr"), 5).isNull());
    EXPECT_TRUE(JsonElement(JsonMember(v, "arr"), -1).isNull());
    EXPECT_EQ(JsonString(JsonMember(v, "n")), "");
    EXPECT_TRUE(JsonFlag(JsonMember(v, "n")));
    EXPECT_FALSE(JsonFlag(JsonMember(v, "s")));
    EXPECT_EQ(JsonSize(JsonMember(v, "obj")), 0u);

    Json::Value w(5);
    // JsonObjectSlot turns the number into an object. JsonArraySlot refuses an index past
    // kMaxJsonArrayIndex with nullptr. For index 2 it turns w into an array of three elements,
    // which is why the size is 3.
    JsonObjectSlot(w, "x") = 1;  // a number becomes an object
    EXPECT_EQ(w["x"].asInt(), 1);
    EXPECT_EQ(JsonArraySlot(w, kMaxJsonArrayIndex + 1), nullptr);
    EXPECT_NE(JsonArraySlot(w, 2), nullptr);
    EXPECT_EQ(w.size(), 3u);
}

}  // namespace
}  // namespace quorix
