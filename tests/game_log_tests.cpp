// Game logs: the digest they keep, the names they give keys, their reader and their writer.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "digest/sha256.h"
#include "log/game_recorder.h"
#include "log/script.h"
#include "test_support.h"

namespace quorvex {
namespace {

using log::LogEnd;
using log::parse_script;

using quorvex::testing::read_file;

// The messages are chosen by how the padding falls. SHA-256 works on 64-byte blocks and adds one
// marker byte and an 8-byte length, so a message leaves room for them in its last block only when
// at most 55 bytes of that block are used.
TEST(Sha256, TheStandardTestVectorsGiveTheirDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Three letters, the marker byte and the length make 12 bytes, so everything fits in one block.
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the padding needs a second block.
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // 112 bytes: one full block, then 48 bytes left over. 48 + 1 + 8 is 57, so the padding still
  // fits in the second block, unlike the 56-byte message above.
  EXPECT_EQ(
      sha256_hex("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmn"
                 "opqklmnopqrlmnopqrsmnopqrstnopqrstu"),
      "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
}

// The digest must not depend on how the input is cut up. This drives update() through partly
// filled blocks, which the one-call sha256_hex tests above do not do.
TEST(Sha256, AMillionLettersFedInUnevenPiecesGiveTheStandardDigest) {
  const std::string a(1'000'000, 'a');
  Sha256 h;
  std::size_t at = 0;
  // The piece sizes run 1, 4, 13, 40, 121, 364, 93, 280, 841 and so on. The remainder keeps them
  // between 1 and 1000, so the loop always moves forward, and the pieces start and stop at
  // shifting places within the 64-byte blocks.
  for (std::size_t piece = 1; at < a.size(); piece = piece * 3 % 1000 + 1) {
    // The last piece is clipped to what is left, so that exactly a million letters are counted.
    const std::size_t n = std::min(piece, a.size() - at);
    h.update(std::string_view(a).substr(at, n));
    at += n;
  }
  EXPECT_EQ(to_hex(h.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, AFileThatCannotBeReadSaysWhy) {
  std::string error;
  // Failure shows in the return value, and the reason comes back through the string in the
  // system's own wording. The data file check further down repeats that wording in its message.
  EXPECT_FALSE(sha256_of_file("/nonexistent/quorvex", error));
  EXPECT_EQ(error, "No such file or directory");
}

// The recorder writes keys by name and the reader turns names back into keys, so a key without a
// name, or two keys sharing one, would make a replay differ from the game. The test goes through
// all 513 entries rather than a sample.
TEST(KeyNames, EveryQueueEntryHasANameThatGivesItBack) {
  // The list starts with the empty key string, which is an entry of its own: the log writes it as
  // "Shift".
  std::vector<KeyString> keys = {KeyString()};
  for (int c = 0; c < 256; ++c) keys.push_back(KeyString(1, static_cast<char>(c)));
  for (int s = 0; s < 256; ++s) keys.push_back(extended_key(static_cast<std::uint8_t>(s)));
  for (const KeyString& key : keys) {
    const auto name = log::name_for_key_string(key);
    // The name may be absent, and the checks below dereference it, so the test has to stop here in
    // that case.
    ASSERT_TRUE(name) << "size " << key.size();
    // A name is one word a script line can hold.
    EXPECT_EQ(name->find_first_of(" \t\r\n"), std::string::npos) << *name;
    // A line starting with '#' is a comment in a log, and the '#' key itself goes by the name
    // "Hash".
    EXPECT_NE(name->front(), '#') << *name;
    EXPECT_EQ(log::key_string_for_name(*name), key) << *name;
  }
}

TEST(KeyNames, KeysHaveTheNamesAPersonReadingTheLogExpects) {
  // Each row fixes one naming rule. Where a code has two readings, the row settles it: byte 0x0A
  // is Ctrl+Enter, not Ctrl+J. Codes without a familiar name fall back to two hex digits, with 'x'
  // before an extended key's code (250 is FA) and 'c' before a plain byte, so the two kinds cannot
  // be confused.
  const struct {
    KeyString key;
    const char* name;
  } cases[] = {
      {"a", "a"},
      {"#", "Hash"},
      {"\r", "Enter"},
      {"\x08", "Backspace"},
      {"\x01", "Ctrl+A"},
      {"\x0a", "Ctrl+Enter"},
      {"\x7f", "Ctrl+Backspace"},
      {extended_key(75), "Left"},
      {extended_key(16), "Alt+Q"},
      {extended_key(107), "Alt+F4"},
      {extended_key(120), "Alt+1"},
      {extended_key(76), "Pad5"},
      {extended_key(250), "xFA"},
      {"\xE9", "cE9"},
      {"", "Shift"},
  };
  for (const auto& c : cases) EXPECT_EQ(log::name_for_key_string(c.key), c.name) << c.name;
  // Two ordinary characters are not one key, so there is no name for them.
  EXPECT_FALSE(log::name_for_key_string("ab"));
  // The 'x' form needs hex digits after it; anything else is an unknown name, not a key with a
  // made-up code.
  EXPECT_FALSE(log::key_string_for_name("xZZ"));
}

const std::string header =
    "quorvex-log 1\n"
    "program " QUORVEX_VERSION
    "\n"
    "start 23:59:58.50\n"
    "melt-rate 500\n"
    "data 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 quorvex.lev\n";

// The sample also shows what may follow the header: comments, an 'interactive' line before the
// first event, a data line between keys for a file opened during play, and two keys at the same
// tick.
TEST(GameLog, ALogReadsAsItsHeaderItsKeysAndItsEnd) {
  const auto log = parse_script(
      header +
          "# a comment\n"
          "interactive yes\n"
          "40 key Space\n"
          "41 key Shift\n"
          "data 60303ae22b998861bce3b28f33eec1be758a213c86c93c076dbe9f558c11c752 my%20pic.gif\n"
          "41 key Alt+F4\n"
          "900 end fatal Illegal%20function%20call\n",
      ".");
  ASSERT_EQ(log.error, "");
  ASSERT_TRUE(log.log);
  EXPECT_EQ(log.log->program_version, QUORVEX_VERSION);
  // 23:59:58.50 is 86398.5 seconds after midnight, hence 8639850 hundredths.
  EXPECT_EQ(log.log->start_hundredths, 8639850);
  EXPECT_EQ(log.log->melt_rate, 500);
  EXPECT_TRUE(log.log->interactive);
  // One file comes from the shared header and one from the data line between the keys; both land
  // in the same list, in the order of their lines.
  ASSERT_EQ(log.log->files.size(), 2u);
  EXPECT_EQ(log.log->files[1].name, "my pic.gif");
  // Only the three keys are events. The data line goes to the files and the fatal end to its own
  // field.
  ASSERT_EQ(log.events.size(), 3u);
  EXPECT_EQ(log.events[1].key, "");
  EXPECT_EQ(log.events[2].key, extended_key(107));
  ASSERT_TRUE(log.end);
  EXPECT_EQ(log.end->how, LogEnd::How::fatal);
  EXPECT_EQ(log.end->tick, 900);
  EXPECT_EQ(log.end->message, "Illegal function call");
  EXPECT_TRUE(log.warnings.empty());
  // A closed window is a close at its tick.
  // How long the window kept the closing screen, the one line after the end.
  EXPECT_EQ(parse_script(header + "7 end quit\n80 held\n", ".").end->held_until, 80);
  // Unlike 'quit' or 'fatal', an end by closing the window must be played back as input, so it
  // also appears among the events.
  const auto closed = parse_script(header + "7 end closed\n", ".");
  ASSERT_EQ(closed.events.size(), 1u);
  EXPECT_EQ(closed.events[0].kind, log::ScriptEvent::Kind::close);
  EXPECT_EQ(closed.events[0].tick, 7);
}

TEST(GameLog, AMalformedLogIsRefusedByItsLineAndReason) {
  // The slices below cut this line by position: "data " takes 5 characters and the digest 64. So 5
  // + 63 leaves a digest one digit short, 5 + 64 with a "0" added makes it one too long, and 70
  // keeps the space but no file name.
  const std::string good_data =
      "data 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 quorvex.lev\n";
  // A missing header line can only be noticed once the header is over, so it is reported at the
  // first event, or at the last line if no event follows. Faults within a line are reported at
  // that line.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"quorvex-log 2\nprogram 9.0\n",
       "line 1: made by a newer Quorvex (format 2); this one reads format 1"},
      {"quorvex-log one\n", "line 1: expected the log's format version, a whole number from 1"},
      {"quorvex-logs 1\n", "line 1: expected a tick number"},
      {"quorvex-log 1\nstart 12:00:00.00\nmelt-rate 0\n4 key a\n",
       "line 4: the log's header names no program version"},
      {"quorvex-log 1\nprogram 1\nmelt-rate 0\n4 key a\n",
       "line 4: the log's header has no start time"},
      {"quorvex-log 1\nprogram 1\nstart 12:00:00.00\n",
       "line 3: the log's header has no melt rate"},
      {"quorvex-log 1\nprogram 1\nstart 25:00:00.00\n", "line 3: start needs a time HH:MM:SS.CC"},
      {"quorvex-log 1\nprogram 1\nmelt-rate fast\n",
       "line 3: melt-rate needs 0 or block moves a second from 1 to 1000000"},
      {"quorvex-log 1\nwho me\n", "line 2: unknown header line 'who'"},
      {"quorvex-log 1\ninteractive maybe\n", "line 2: interactive needs yes or no"},
      {header + "9 key a\n8 key b\n", "line 7: tick 8 comes before the tick of the line above (9)"},
      {header + "9 key Hyper\n", "line 6: unknown key 'Hyper'"},
      {header + "9 key a\nstart 12:00:00.00\n",
       "line 7: 'start' belongs in the header, before the first event"},
      {header + "data 123 x.gif\n", "line 6: data needs a SHA-256 of 64 hex digits"},
      {header + good_data.substr(0, 5 + 63) + " x.gif\n",
       "line 6: data needs a SHA-256 of 64 hex digits"},
      {header + good_data.substr(0, 5 + 64) + "0 x.gif\n",
       "line 6: data needs a SHA-256 of 64 hex digits"},
      {header + good_data.substr(0, 5 + 63) + "g x.gif\n",
       "line 6: data needs a SHA-256 of 64 hex digits"},
      {header + good_data.substr(0, 70) + "\n", "line 6: data needs a file name"},
      {header + "9 end quit\n10 key a\n", "line 7: an event after the end of the log"},
      {header + "9 end quit\n80 held\n81 held\n", "line 8: an event after the end of the log"},
      {header + "9 end quit\n5 held\n", "line 7: tick 5 comes before the end's (9)"},
      {header + "9 end sideways\n", "line 6: end needs quit, closed or fatal"},
      {header + "9 end quit now\n", "line 6: end quit takes no message"},
      {header + "9 end fatal 100%\n", "line 6: a '%' in the message without two hex digits"},
  };
  for (const auto& c : cases) {
    const auto parse = parse_script(c.text, ".");
    EXPECT_EQ(parse.error, c.error) << c.text;
    // A refused log hands back nothing at all, so a caller cannot replay the part that came before
    // the bad line.
    EXPECT_TRUE(parse.events.empty() && !parse.log && parse.warnings.empty()) << c.text;
  }
}

// The recorder ends each line with a line end, so a last line without one was only partly written.
// It is dropped even if it could be parsed, because a shortened key name might pass for a
// different key.
TEST(GameLog, ALastLineCutShortIsDroppedAndSaidSo) {
  const auto log = parse_script(header + "40 key Space\n41 key Ent", ".");
  EXPECT_EQ(log.error, "");
  ASSERT_EQ(log.events.size(), 1u);
  ASSERT_EQ(log.warnings.size(), 2u);
  EXPECT_EQ(log.warnings[0], "the last line (line 7) is cut short: read up to line 6");
  // Its end line went with it: a replay stops at the last event.
  EXPECT_EQ(log.warnings[1], "the log ends at tick 40 without an end: it was cut short");
  // The tick is that of the last event kept, 40, not the 41 of the dropped line.
  EXPECT_EQ(log.cut_short_at, 40);
  // A script is written by hand: its last line needs no line end.
  EXPECT_EQ(parse_script("40 key Space\n41 key Enter", ".").events.size(), 2u);
}

TEST(GameLog, AnUnfinishedLogIsReadUpToItsLastWholeLineAndSaysSo) {
  quorvex::testing::ScratchDir dir;
  const auto part = dir.write("game.qlog.part", header + "40 key Space\n41 ke");
  // Reading from a file gives the same result as parse_script, but each message gains "log" and
  // the path in front, so that it can be shown to the user as it is.
  const auto log = log::read_script(part, dir.path());
  EXPECT_EQ(log.error, "");
  EXPECT_EQ(log.events.size(), 1u);
  ASSERT_EQ(log.warnings.size(), 2u);
  EXPECT_EQ(log.warnings[1],
            "log " + part.string() + ": the log ends at tick 40 without an end: it was cut short");
  // With a header and no event there is no last tick to name, so the log counts as cut short at
  // tick 0. The last line is whole here, which leaves a single warning.
  const auto endless = log::read_script(dir.write("game.qlog", header), dir.path());
  ASSERT_EQ(endless.warnings.size(), 1u);
  EXPECT_EQ(endless.warnings[0], "log " + (dir.path() / "game.qlog").string() +
                                     ": the log ends at tick 0 without an end: it was cut short");
  EXPECT_EQ(endless.cut_short_at, 0);
  // A log that ends has no such line.
  EXPECT_FALSE(
      log::read_script(dir.write("ended.qlog", header + "9 end quit\n"), dir.path()).cut_short_at);
  // The format number is judged on the first line, before the rest of the header is missed, so the
  // user learns that the log is newer rather than damaged.
  const auto newer = log::read_script(dir.write("new.qlog", "quorvex-log 7\n"), dir.path());
  EXPECT_EQ(newer.error,
            "log " + (dir.path() / "new.qlog").string() +
                ": line 1: made by a newer Quorvex (format 7); this one reads format 1");
}

// One log is checked against a folder whose file is first missing, then right, then changed. An
// empty string means that everything matches.
TEST(GameLog, TheDataFilesAreCheckedAgainstTheLogsDigests) {
  quorvex::testing::ScratchDir dir;
  auto log = parse_script(header, ".");
  ASSERT_TRUE(log.log);
  EXPECT_EQ(log::check_logged_files(*log.log, dir.path()),
            "data file quorvex.lev of the log cannot be read: No such file or directory (looked "
            "in " +
                dir.path().string() + "; --dir names the data folder)");
  dir.write("quorvex.lev", "test");  // the digest above is that of "test"
  EXPECT_EQ(log::check_logged_files(*log.log, dir.path()), "");
  // The length is the same and one letter differs, so only the digest can tell the two apart.
  dir.write("quorvex.lev", "tesT");
  EXPECT_EQ(log::check_logged_files(*log.log, dir.path()),
            "data file quorvex.lev differs from the one the log was made with (in " +
                dir.path().string() + ")");
  EXPECT_EQ(log::version_warning(*log.log), "");
  // Another program version gives a warning and no refusal: the log can still be replayed, though
  // perhaps not with the same outcome.
  log.log->program_version = "0.0.1";
  EXPECT_EQ(log::version_warning(*log.log),
            "the log was made by Quorvex 0.0.1, this is " QUORVEX_VERSION
            ": the replay may differ");
}

// Four games are recorded into one folder with the same start time: a normal end, a closed window,
// a recorder dropped without finish(), and a fatal error. A fixed start time makes the file names
// predictable through log_base_name().
TEST(GameRecorder, ItWritesTheLogAsItGoesAndNamesItWhenTheProgramEnds) {
  quorvex::testing::ScratchDir dir;
  const std::time_t started = 1'800'000'000;
  std::string error;
  // The clock is given in hundredths of a second: 12 * 360000 is noon, written as "start
  // 12:00:00.00". The 500 becomes the melt rate line.
  auto r = log::GameRecorder::start(dir.path(), 12 * 360000, 500, false, error, started);
  ASSERT_TRUE(r) << error;
  const std::string base = log::log_base_name(started);
  // While the game runs, the log carries the extra ".part", so an unfinished log can be told from
  // a finished one by its name.
  EXPECT_EQ(r->unfinished_path(), dir.path() / (base + ".qlog.part"));
  dir.write("quorvex.lev", "test");
  r->entered(40, {TickInput::Kind::key, " "});
  r->file_opened("quorvex.lev", dir.path() / "quorvex.lev");
  r->file_opened("quorvex.lev", dir.path() / "quorvex.lev");  // once a name
  r->entered(41, {TickInput::Kind::key, ""});
  // Each line is in the file as soon as it is entered.
  const std::string so_far = read_file(r->unfinished_path());
  EXPECT_NE(so_far.find("41 key Shift\n"), std::string::npos);
  // Status 0 is written as "end quit"; the fatal case below passes 1 and a message. On success
  // finish() returns the log's final path.
  const auto final_path = r->finish(99, 0, "", error);
  EXPECT_EQ(final_path, dir.path() / (base + ".qlog"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / (base + ".qlog.part")));
  // The data line stands between the two keys because lines are written in the order of the calls,
  // and the second opening of the same name adds nothing.
  EXPECT_EQ(read_file(final_path), "quorvex-log 1\nprogram " QUORVEX_VERSION
                                   "\nstart 12:00:00.00\nmelt-rate 500\n40 key Space\ndata " +
                                       sha256_hex("test") +
                                       " quorvex.lev\n41 key Shift\n99 end quit\n");
  // What was written reads back as the same game.
  const auto back = log::read_script(final_path, dir.path());
  EXPECT_EQ(back.error, "");
  EXPECT_EQ(back.events.size(), 2u);
  EXPECT_EQ(log::check_logged_files(*back.log, dir.path()), "");

  // A second game in the same second takes the next name; a close is its end.
  auto second = log::GameRecorder::start(dir.path(), 0, 0, false, error, started);
  ASSERT_TRUE(second);
  // A close writes the end line at once, at its own tick 5. Since nothing may follow the end but a
  // 'held' line, the key entered afterwards must be left out or the log could not be read back.
  second->entered(5, {TickInput::Kind::close, {}});
  second->entered(6, {TickInput::Kind::key, "a"});
  EXPECT_EQ(second->finish(6, 0, "", error), dir.path() / (base + "-2.qlog"));
  EXPECT_NE(read_file(dir.path() / (base + "-2.qlog")).find("5 end closed\n"), std::string::npos);
  EXPECT_EQ(read_file(dir.path() / (base + "-2.qlog")).find("6 key"), std::string::npos);

  // A game that never ends in order leaves its unfinished log, readable up to its last line.
  {
    // The inner scope destroys the recorder without a call to finish(), so no end line is written
    // and the file stays under its ".part" name.
    auto killed = log::GameRecorder::start(dir.path(), 0, 0, false, error, started);
    ASSERT_TRUE(killed);
    killed->entered(3, {TickInput::Kind::key, "\r"});
  }
  const auto left = log::read_script(dir.path() / (base + "-3.qlog.part"), dir.path());
  EXPECT_EQ(left.events.size(), 1u);
  // Just one warning, for the missing end: the single key line was written whole.
  EXPECT_EQ(left.warnings.size(), 1u);

  // A fatal error's message, escaped.
  auto fatal = log::GameRecorder::start(dir.path(), 0, 0, false, error, started);
  ASSERT_TRUE(fatal);
  // The message's spaces become %20 in the file, which keeps it a single word on the end line, and
  // the reader turns them back.
  const auto fatal_path = fatal->finish(12, 1, "File not found", error);
  EXPECT_NE(read_file(fatal_path).find("12 end fatal File%20not%20found\n"), std::string::npos);
  EXPECT_EQ(log::read_script(fatal_path, dir.path()).end->message, "File not found");
}

TEST(GameRecorder, FileNamesReadBackAsTheyWereWhateverTheyHold) {
  // '%' is the escape itself: unescaped, "%41" would read back as "A" and "100%" not at all.
  const std::string names[] = {"plain.gif", "my pic.gif", "100%.gif",    "%41.zpk",
                               "%%",        "tab\there",  "caf\xE9.lev", "#1.gif"};
  quorvex::testing::ScratchDir dir;
  dir.write("quorvex.lev", "test");
  std::string error;
  auto r = log::GameRecorder::start(dir.path(), 0, 0, false, error, 1'800'000'000);
  ASSERT_TRUE(r) << error;
  // All the names point to one file on disk. Only the name in the log is under test, so no file
  // with such a name has to exist.
  for (const std::string& name : names) r->file_opened(name, dir.path() / "quorvex.lev");
  const auto path = r->finish(9, 0, "", error);
  const auto back = log::read_script(path, dir.path());
  ASSERT_EQ(back.error, "") << read_file(path);
  // The names all differ, so none is skipped as already logged. The count is checked before the
  // loop indexes the list.
  ASSERT_EQ(back.log->files.size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(back.log->files[i].name, names[i]);
  }
}

// The check runs without starting a recording, so that a bad folder can be reported before a game
// is played. An empty string means that the folder will do.
TEST(GameRecorder, ADirectoryThatCannotTakeALogIsRefusedWithTheReason) {
  quorvex::testing::ScratchDir dir;
  EXPECT_EQ(log::check_record_directory(dir.path()), "");
  EXPECT_EQ(log::check_record_directory(dir.path() / "none"),
            "cannot record into " + (dir.path() / "none").string() + ": No such file or directory");
  const auto file = dir.write("file", "x");
  EXPECT_EQ(log::check_record_directory(file),
            "cannot record into " + file.string() + ": Not a directory");
  // Root may write into a folder whatever its mode bits say, so the read-only case can only be
  // tested as another user.
  if (::geteuid() != 0) {
    std::filesystem::create_directory(dir.path() / "ro");
    ::chmod((dir.path() / "ro").c_str(), 0555);
    EXPECT_EQ(log::check_record_directory(dir.path() / "ro"),
              "cannot record into " + (dir.path() / "ro").string() + ": Permission denied");
    ::chmod((dir.path() / "ro").c_str(), 0755);
  }
}

// The crafted logs the log reader's fuzzer starts from (fuzz/seeds/log): a log from someone
// else may press keys, close and end, and name files in the data folder, nothing more; what
// it says comes back into a message escaped, never raw.
TEST(GameLog, ACraftedLogCanOnlyPressKeysOnDataItNamesInTheDataFolder) {
  const struct {
    const char* file;
    const char* error;  // empty: read
  } cases[] = {
      {"shot.qlog",
       "line 6: 'shot' has no place in a game log, which holds only keys, the close and the end"},
      {"type.qlog",
       "line 5: 'type' has no place in a game log, which holds only keys, the close and the end"},
      {"data-climbs.qlog",
       "line 5: data '../../../../etc/passwd' is a path with folders: a log names only files in "
       "the data folder"},
      {"data-absolute.qlog",
       "line 5: data '/etc/passwd' is an absolute path: a log names only files in the data "
       "folder"},
      {"data-folder.qlog",
       "line 5: data 'sub/quorvex.lev' is a path with folders: a log names only files in the "
       "data folder"},
      {"data-parent.qlog",
       "line 5: data '..' is a folder: a log names only files in the data folder"},
      {"data-nul.qlog",
       "line 5: data 'quorvex.lev%00.txt' is a name with a NUL: a log names only files in the "
       "data folder"},
      {"key-escape.qlog", "line 5: unknown key '%1B[31m'"},
      {"key-nul.qlog", "line 5: unknown key 'a%00b'"},
      {"command-escape.qlog",
       "line 5: '%1B]0;title%07' has no place in a game log, which holds only keys, the close "
       "and the end"},
      {"program-escape.qlog", ""},
      {"cut-short.qlog", ""},
      {"ended.qlog", ""},
  };
  const std::filesystem::path seeds = QUORVEX_SOURCE_DIR "/fuzz/seeds/log";
  for (const auto& c : cases) {
    const auto log = log::read_script(seeds / c.file, ".");
    // An empty error marks a seed that must be accepted, even if it lacks its end.
    if (*c.error == '\0') {
      EXPECT_EQ(log.error, "") << c.file;
      continue;
    }
    EXPECT_EQ(log.error, "log " + (seeds / c.file).string() + ": " + c.error) << c.file;
    // Refusal is complete here too: no event and no header survives from the lines before the bad
    // one.
    EXPECT_TRUE(log.events.empty() && !log.log) << c.file;
  }
  // What a log says of itself is escaped where a message repeats it.
  const auto escaped = log::read_script(seeds / "program-escape.qlog", ".");
  // This seed puts a terminal control sequence into its program version. The log is still
  // accepted, but the warning shows the escape byte as %1B, so printing it cannot clear the user's
  // screen.
  ASSERT_TRUE(escaped.log);
  EXPECT_EQ(log::version_warning(*escaped.log),
            "the log was made by Quorvex 0.1.0%1B[2J, this is " QUORVEX_VERSION
            ": the replay may differ");
  // The last event of a log without its end is where a replay stops.
  EXPECT_EQ(log::read_script(seeds / "cut-short.qlog", ".").cut_short_at, 212);
  EXPECT_FALSE(log::read_script(seeds / "ended.qlog", ".").cut_short_at);
}

// A log's names are checked before any file is read, and no refusal tells a file's digest.
TEST(GameLog, TheDataCheckReadsNoFileOutsideTheFolderAndTellsNoDigest) {
  quorvex::testing::ScratchDir dir;
  dir.write("secret", "the contents");
  // The header is built by hand because the reader already refuses such names. That way
  // check_logged_files() is shown to apply the rule itself and not to lean on the parser.
  log::LogHeader header_of_hand;
  // The second entry carries the true digest of a file, so only its name can be the reason for
  // refusing it.
  header_of_hand.files = {{"quorvex.lev", std::string(64, '0')},
                          {"../secret", sha256_hex("the contents")}};
  // The first file is missing, yet the refusal is of the second name: nothing was opened.
  EXPECT_EQ(log::check_logged_files(header_of_hand, dir.path()),
            "the log names data '../secret', a path with folders: a log names only files in the "
            "data folder");
  dir.write("quorvex.lev", "other");
  // With the climbing name gone, the check gets as far as comparing digests, and the message for a
  // mismatch can be looked at.
  header_of_hand.files.pop_back();
  const std::string differs = log::check_logged_files(header_of_hand, dir.path());
  // The message says that the file differs but does not quote the digest it computed.
  EXPECT_EQ(differs.find(sha256_hex("other")), std::string::npos) << differs;
  EXPECT_NE(differs.find("differs from the one the log was made with"), std::string::npos);
}

// A disk that fills while the game runs: the log keeps its final name, up to its last whole
// line and without an end, so that a replay stops there saying it was cut short; the finish
// says what was lost. A file size limit stands in for the full disk.
TEST(GameRecorder, ALogThatCannotBeWrittenOnKeepsItsWholeLinesUnderItsFinalName) {
  quorvex::testing::ScratchDir dir;
  std::string error;
  auto r = log::GameRecorder::start(dir.path(), 12 * 360000, 0, false, error, 1'800'000'000);
  ASSERT_TRUE(r) << error;
  // The header is already on disk once start() returns, so its size can be measured here and the
  // limit set relative to it.
  const std::size_t header_size = read_file(r->unfinished_path()).size();
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with "File too large", which the recorder can then handle.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  // Of the 20 spare bytes, "40 key Space\n" takes 13. The 7 left are too few for the 9 bytes of
  // "41 key a\n". Only the soft limit is lowered, so the old value can be set again without
  // special rights.
  limit.rlim_cur = header_size + 20;  // "40 key Space\n" fits, the next line only in part
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  r->entered(40, {TickInput::Kind::key, " "});
  r->entered(41, {TickInput::Kind::key, "a"});
  // This key comes after the failed write. It must not reach the file either, or the log would
  // have a gap in the middle.
  r->entered(42, {TickInput::Kind::key, "b"});
  const auto final_path = r->finish(99, 0, "", error);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);
  // An empty path reports the failure, even though a shortened log was kept; where it is can be
  // learned from the error text.
  EXPECT_EQ(final_path, "");
  const auto kept = dir.path() / (log::log_base_name(1'800'000'000) + ".qlog");
  EXPECT_EQ(error, "cannot write " + r->unfinished_path().string() +
                       ": File too large: the game up to there is kept as " + kept.string() +
                       ", without its end");
  EXPECT_FALSE(std::filesystem::exists(r->unfinished_path()));
  const std::string text = read_file(kept);
  // The text ends with the line of tick 40, so whatever part of the next line reached the disk has
  // been cut off again. That is why the reader below finds no broken last line, only a missing
  // end.
  EXPECT_TRUE(text.ends_with("\n40 key Space\n")) << text;
  const auto back = log::read_script(kept, dir.path());
  EXPECT_EQ(back.error, "");
  EXPECT_EQ(back.cut_short_at, 40);
}

}  // namespace
}  // namespace quorvex
