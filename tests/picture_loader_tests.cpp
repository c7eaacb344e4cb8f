/*
 * Loads GIF files through load_picture on a virtual machine and checks everything a player could
 * see: pixels, palette, text screen, cursor, console report and exit status. Pictures come from
 * the project's own encoder, and the failing ones are good files with a few bytes changed, so each
 * test isolates one rule. Most tests write a file to a temporary directory, load it, then compare
 * the screen with computed values or with a dump taken earlier. The last group runs the render
 * tool as a separate process and holds its output files and messages to the same results.
 */
#include "pictures/picture_loader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "devices/files/screen_dump.h"
#include "gif/gif_writer.h"
#include "hosts/virtual/virtual_host.h"
#include "platform/fatal_error.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A directory of its own for each test, removed afterwards.
class TempDir {
 public:
  // Two random numbers go into the name, because tests running at the same time in other processes
  // share the system's temporary directory.
  TempDir() {
    std::random_device seed;
    path_ = fs::temp_directory_path() /
            ("quorvex-pictures-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    fs::create_directories(path_);
  }
  // The error_code overload keeps a failed removal from throwing out of a destructor, which would
  // end the whole test run.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Creates parent directories first, so a name such as "art/forest.gif" can be written directly.
  void write(const std::string& name, const Bytes& bytes) const {
    fs::create_directories((path_ / name).parent_path());
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Lists directories as well as files, relative to the root. Sorted, since directory iteration
  // has no fixed order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(path_)) {
      out.push_back(fs::relative(e.path(), path_).string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path path_;
};

// A small picture: 8 x 4 pixels of colours 1 to 4 at (2, 3) on background 9, 16 colours.
GifImage small_image() {
  GifImage image;
  image.left = 2;
  image.top = 3;
  image.width = 8;
  image.height = 4;
  // The width is a multiple of 4, so each row reads 1 2 3 4 1 2 3 4.
  for (int i = 0; i < 32; ++i) image.pixels.push_back(static_cast<std::uint8_t>(1 + i % 4));
  // Components are 6-bit, 0 to 63: entry 15 is (60, 0, 48). Each entry differs from the others, so
  // a shifted palette cannot pass.
  for (int i = 0; i < 16; ++i) {
    image.palette.push_back(
        {static_cast<std::uint8_t>(4 * i), 0, static_cast<std::uint8_t>(63 - i)});
  }
  image.background = 9;
  return image;
}

// Where the first block (extension or image) starts in a file from our writer.
std::size_t first_block(const Bytes& gif) {
  // Byte 10 holds the screen descriptor's flags: the top bit says a global colour table follows,
  // the low three bits n give it 2^(n+1) entries of 3 bytes. The signature and descriptor take 13
  // bytes, so the 16-colour picture (n = 3) has its first block at 13 + 48 = 61.
  const bool table = (gif[10] & 0x80) != 0;
  return 13 + (table ? 3u * (2u << (gif[10] & 7)) : 0u);
}

// Gives each test a fresh machine whose current directory is a fresh temporary one, with helpers
// to load a picture and read the screen back.
class Loader : public ::testing::Test {
 protected:
  Loader() { vm_->set_directory(dir_.path()); }

  // Gives the program's exit status: 0 once the picture is loaded, 1 when loading ends the
  // program. The console's text is then in vm_.host().reports().
  int load(const std::string& name) {
    return run_program(vm_.machine(), [&](Machine& m) { load_picture(m, name); });
  }
  int pixel(int x, int y) { return vm_->video().pixel(static_cast<std::size_t>(y) * 320 + x); }
  // The first n characters of text row r of the text screen.
  std::string text_row(int r, std::size_t n) {
    std::string s;
    for (std::size_t c = 0; c < n; ++c) {
      // Rows count from 1 as in locate(), while c counts from 0. A cell is two bytes with the
      // character first, hence the doubling.
      s.push_back(static_cast<char>(vm_->video().text_byte(((r - 1) * 80 + c) * 2)));
    }
    return s;
  }
  // A picture already showing: pixels of colour 5 and a changed palette entry 200.
  void show_previous_picture() {
    vm_->screen().set_graphics_mode();
    vm_->screen().fill_box(0, 0, 319, 199, 5);
    // Entry 200 lies outside a 16-colour table, so a load of small_image() has no reason to touch
    // it.
    const Bytes colour = {1, 2, 3};
    vm_->screen().write_palette(200, colour);
  }
  // The screen as the tests compare it: graphics pixels and palette, or text cells.
  Bytes screen() { return raw_dump(vm_->video()); }
  // The directory, and a file in it, as the console names them.
  std::string shown_dir() {
    // Messages carry an absolute path without "." or ".." parts, so the expected text is
    // normalised the same way.
    return std::filesystem::absolute(dir_.path()).lexically_normal().string();
  }
  std::string where(const std::string& name) { return name + " in " + shown_dir(); }

  // Declared before the machine, so it is created first and removed only after the machine is
  // gone.
  TempDir dir_;
  virt::VirtualMachine vm_;
};

// One way to spoil a good GIF, with the two texts the loader must give for it. The name becomes
// part of the test's name, so it may hold only letters, digits and underscores.
struct Refusal {
  const char* name;
  std::string (*make)(Bytes& gif);  // changes a good file; returns the expected message
  const char* why;                  // what the console is told of the file beside it
};

// GoogleTest finds this by argument type and prints the case's name; without it a failure would
// show the struct's raw bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Runs each entry of refusals through both tests below, once from the text screen and once over a
// picture.
class LoaderRefuses : public Loader, public ::testing::WithParamInterface<Refusal> {};

// Each function edits the encoded file in place. Offsets below 13 are fixed by the header; later
// ones start from first_block(), which has to be read while the header is still whole.
const Refusal refusals[] = {
    {"Gif89a",
     [](Bytes& g) {
       // Turns the 7 of "GIF87a" into a 9.
       g[4] = '9';
       return std::string("Not a GIF87a file.");
     },
     "it is a GIF89a file, and the game reads GIF87a only: save the picture as GIF87a"},
    {"LowerCaseSignature",
     [](Bytes& g) {
       g[0] = 'g';
       return std::string("Not a GIF87a file.");
     },
     "it is not a GIF file: it does not begin with GIF87a"},
    {"ShorterThanASignature",
     [](Bytes& g) {
       g.resize(3);
       return std::string("Not a GIF87a file.");
     },
     "the file is only 3 bytes long, too short for a GIF header"},
    {"EmptyFile",
     [](Bytes& g) {
       g.clear();
       return std::string("Not a GIF87a file.");
     },
     "the file is empty"},
    {"AspectByte",
     [](Bytes& g) {
       // Byte 12 is the last of the screen descriptor. Any value but 0 would do; this one must
       // also appear in the message.
       g[12] = 49;
       return std::string("Bad screen descriptor.");
     },
     "its aspect byte is 49, and the game takes only 0"},
    {"TrailerBeforeAnyImage",
     [](Bytes& g) {
       // Overwrites the "," that opens the image block.
       g[first_block(g)] = ';';
       return std::string("Unknown extension type.");
     },
     "it ends (the trailer \";\") before any image"},
    {"FileEndsBeforeAnyBlock",
     [](Bytes& g) {
       // Keeps the header and colour table only: 13 + 48 = 61 bytes, the count the message gives.
       g.resize(first_block(g));
       return std::string("Unknown extension type.");
     },
     "the file ends after 61 bytes, before its image: it is cut short"},
    {"ExtensionRunsToTheEndOfTheFile",
     [](Bytes& g) {
       g.resize(first_block(g));
       // A comment extension whose sub-block promises 200 bytes and has two. With the 61 bytes
       // before it the file is 66 long, and skipping the block runs off its end.
       g.insert(g.end(), {'!', 0xFE, 200, 'x', 'y'});
       return std::string("Unknown extension type.");
     },
     "the file ends after 66 bytes, before its image: it is cut short"},
    {"LocalColourTable",
     [](Bytes& g) {
       // An image block is "," and four 2-byte numbers, then its flags at offset 9, where the top
       // bit announces a local colour table.
       g[first_block(g) + 9] |= 0x80;
       return std::string("Can't handle local colormaps.");
     },
     "its image has a colour table of its own, and the game takes only the global one"},
};

TEST_P(LoaderRefuses, ItsMessageOnTheTextScreenWithTheDisplayUntouched) {
  Bytes gif = encode_gif87a(small_image());
  const std::string message = GetParam().make(gif);
  dir_.write("bad.gif", gif);
  // A cursor away from the corner shows that the message starts where the cursor stands: column 5
  // is index 4 in text_row(), after four blanks.
  vm_->text().locate(3, 5);
  const Bytes before = screen();

  EXPECT_EQ(load("bad.gif"), 1);
  EXPECT_EQ(vm_->screen().mode(), DisplayMode::text);
  EXPECT_EQ(vm_.host().reports(), message + "\n" + where("bad.gif") + ": " + GetParam().why + "\n");
  EXPECT_EQ(text_row(3, 4 + message.size() + 1), "    " + message + " ");
  // The message ends its line, so the cursor moves from row 3 to the start of row 4.
  EXPECT_EQ(vm_->text().state().row, 4);
  EXPECT_EQ(vm_->text().state().column, 1);
  // Nothing but the message's cells changed.
  Bytes after = screen();
  // Puts back only the character bytes. The attribute bytes between them are left as the load made
  // them, so a changed colour would still fail the comparison.
  for (std::size_t c = 4; c < 4 + message.size(); ++c)
    after[(2 * 80 + c) * 2] = before[(2 * 80 + c) * 2];
  EXPECT_EQ(after, before);
}

TEST_P(LoaderRefuses, ItsMessageOverThePictureThatShows) {
  Bytes gif = encode_gif87a(small_image());
  const std::string message = GetParam().make(gif);
  dir_.write("bad.gif", gif);
  show_previous_picture();
  // Text row 10 covers pixel rows (10 - 1) * 8 = 72 to 79, at 8 pixels a character.
  vm_->text().locate(10, 1);
  const Bytes before = screen();

  EXPECT_EQ(load("bad.gif"), 1);
  EXPECT_EQ(vm_.host().reports(), message + "\n" + where("bad.gif") + ": " + GetParam().why + "\n");
  EXPECT_EQ(vm_->text().state().row, 11);
  // The picture and its palette stay; only the cells of text row 10 that hold the message
  // (pixel rows 72 to 79) were written.
  const Bytes after = screen();
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::size_t y = i / 320, x = i % 320;
    // The dump is 64000 pixels followed by the palette. "Not a GIF87a file." has 18 characters, so
    // its cells end before x = 144; everything else, palette included, must match.
    const bool in_message = i < 64000 && y >= 72 && y < 80 && x < 8 * message.size();
    if (!in_message) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  // Without this the test would also pass if no message had been drawn at all.
  EXPECT_NE(after, before);
}

INSTANTIATE_TEST_SUITE_P(Loader, LoaderRefuses, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Loader, ShowsThePictureOnTheGraphicsScreen) {
  const GifImage image = small_image();
  dir_.write("pic.gif", encode_gif87a(image));
  ASSERT_EQ(load("pic.gif"), 0) << vm_.host().reports();
  EXPECT_EQ(vm_->screen().mode(), DisplayMode::graphics);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 2 && x < 10 && y >= 3 && y < 7;
      // The image's pixels counted row by row from its corner: (4, 3) is the third, so 1 + 2 % 4 =
      // 3. Outside it the background, 9, shows.
      const int expected = inside ? 1 + ((y - 3) * 8 + (x - 2)) % 4 : 9;
      ASSERT_EQ(pixel(x, y), expected) << "first difference at (" << x << ", " << y << ")";
    }
  }
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(vm_->video().palette(i), image.palette[i]) << i;
}

// A dot anywhere in the name, even in a directory's part or at the end, keeps ".gif" from being
// added: "art.d/forest" is opened as it stands, while "art/forest" becomes "art/forest.gif".
TEST_F(Loader, ANameWithoutADotGetsDotGif) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"forest", "forest.gif"},         {"forest.", "forest."},
      {"forest.zpk", "forest.zpk"},     {"art.d/forest", "art.d/forest"},
      {"art/forest", "art/forest.gif"},
  };
  const Bytes gif = encode_gif87a(small_image());
  for (const auto& c : cases) {
    // A new directory and machine for each case, so that a file written for one name cannot
    // satisfy another.
    TempDir dir;
    dir.write(c.file, gif);
    virt::VirtualMachine vm;
    vm->set_directory(dir.path());
    std::string name = c.name;
    EXPECT_EQ(run_program(vm.machine(), [&](Machine& m) { load_picture(m, name); }), 0)
        << c.name << ": " << vm.host().reports();
    EXPECT_EQ(name, c.name) << "the caller's string is never changed";
  }
}

TEST_F(Loader, AMissingFileIsFileNotFoundAndCreatesNothing) {
  dir_.write("forest", encode_gif87a(small_image()));  // no dot: "forest.gif" is asked for
  EXPECT_EQ(load("forest"), 1);
  EXPECT_EQ(vm_.host().reports(), fatal_report_text("File not found") + "\ncannot open " +
                                      where("forest.gif") + ": No such file or directory\n");
  // The failed open must not have created "forest.gif" on its way.
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"forest"});
  EXPECT_EQ(vm_->screen().mode(), DisplayMode::text);
}

// A missing directory gets a different error from a missing file, and the second line names the
// directory that is absent rather than the file.
TEST_F(Loader, AMissingDirectoryIsPathNotFound) {
  EXPECT_EQ(load("nowhere/forest.gif"), 1);
  EXPECT_EQ(vm_.host().reports(), fatal_report_text("Path not found") + "\ncannot open " +
                                      where("nowhere/forest.gif") + ": there is no directory " +
                                      shown_dir() + "/nowhere\n");
  EXPECT_TRUE(dir_.names().empty());
}

TEST_F(Loader, ExtensionBlocksOfAnyTypeAreSkipped) {
  const Bytes plain = encode_gif87a(small_image());
  Bytes with_extensions = plain;
  Bytes extensions = {'!', 0xF9, 4,  1, 2, 3, 4, 0,  // a graphic control block
                      '!', 0x00, 0,                  // a type no format defines, no data
                      '!', 0xFE, 255};               // a comment of a full sub-block and a bit
  // Room first: GCC 12 at -O3 takes the move into a larger buffer for a write past the
  // 14 bytes (-Warray-bounds).
  extensions.reserve(extensions.size() + 255 + 5);
  // Block data full of bytes that would open or end a block (",", ";", "!") and a zero inside the
  // 3-byte sub-block. Only a reader that goes by the length bytes gets past them to the real
  // image; the last 0 ends the comment.
  extensions.insert(extensions.end(), 255, ',');
  extensions.insert(extensions.end(), {3, ';', '!', 0, 0});
  // The extensions go between the colour table and the image, at offset 61.
  with_extensions.insert(with_extensions.begin() + static_cast<std::ptrdiff_t>(first_block(plain)),
                         extensions.begin(), extensions.end());
  dir_.write("plain.gif", plain);
  dir_.write("extended.gif", with_extensions);

  ASSERT_EQ(load("plain.gif"), 0);
  const Bytes expected = screen();
  // Leaves graphics mode, so the second dump cannot match merely because the first picture is
  // still up.
  vm_->screen().set_text_mode();
  ASSERT_EQ(load("extended.gif"), 0) << vm_.host().reports();
  EXPECT_EQ(screen(), expected);
}

TEST_F(Loader, ASixteenColourTableLeavesEntries16To255AsTheyWere) {
  show_previous_picture();
  const Bytes before = screen();
  dir_.write("pic.gif", encode_gif87a(small_image()));
  ASSERT_EQ(load("pic.gif"), 0);
  const Bytes after = screen();
  // Sixteen entries of 3 bytes take the first 48 bytes of the palette, which follows the 64000
  // pixels in the dump.
  EXPECT_TRUE(std::equal(after.begin() + 64000 + 48, after.end(), before.begin() + 64000 + 48));
  EXPECT_EQ(vm_->video().palette(15), small_image().palette[15]);
  EXPECT_EQ(vm_->video().palette(200), (Rgb666{1, 2, 3}));
}

TEST_F(Loader, NoColourTableLeavesThePaletteAsItWas) {
  show_previous_picture();
  const Bytes before = screen();
  GifImage image = small_image();
  // With no palette the file has no global colour table, so all 768 palette bytes must survive.
  image.palette.clear();
  dir_.write("pic.gif", encode_gif87a(image));
  ASSERT_EQ(load("pic.gif"), 0);
  const Bytes after = screen();
  EXPECT_TRUE(std::equal(after.begin() + 64000, after.end(), before.begin() + 64000));
  // Both pixels were 5 before, so the picture was drawn even though no colour changed.
  EXPECT_EQ(pixel(2, 3), 1);
  EXPECT_EQ(pixel(0, 0), 9);
}

TEST_F(Loader, TheLogicalScreenSizeIsIgnored) {
  GifImage image = small_image();
  dir_.write("small.gif", encode_gif87a(image));
  // Only the logical screen size differs between the two files; the image's place and size stay
  // the same.
  image.screen_width = 640;
  image.screen_height = 480;
  dir_.write("large.gif", encode_gif87a(image));
  ASSERT_EQ(load("small.gif"), 0);
  const Bytes expected = screen();
  vm_->screen().set_text_mode();
  ASSERT_EQ(load("large.gif"), 0);
  EXPECT_EQ(screen(), expected);
}

TEST_F(Loader, TheBackgroundFillsTheScreenAroundTheImage) {
  GifImage image;
  image.left = 60;
  image.top = 50;
  image.width = 200;
  image.height = 100;
  image.pixels.assign(200 * 100, 3);
  // All 16 colours are alike, so image and background differ only in their colour numbers, which
  // is what pixel() returns.
  image.palette.assign(16, Rgb666{10, 20, 30});
  image.background = 7;
  dir_.write("pic.gif", encode_gif87a(image));
  show_previous_picture();
  ASSERT_EQ(load("pic.gif"), 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The image covers columns 60 to 259 and rows 50 to 149, leaving background on all four
      // sides.
      const bool inside = x >= 60 && x < 260 && y >= 50 && y < 150;
      ASSERT_EQ(pixel(x, y), inside ? 3 : 7) << "first difference at (" << x << ", " << y << ")";
    }
  }
}

TEST_F(Loader, OfTwoImagesOnlyTheFirstIsShown) {
  GifImage first = small_image();
  GifImage second = small_image();
  second.left = 100;
  second.top = 100;
  // Colour 15 occurs nowhere in the first image and is not the background, so a single drawn pixel
  // of the second would show.
  second.pixels.assign(second.pixels.size(), 15);
  const Bytes a = encode_gif87a(first), b = encode_gif87a(second);
  // The second file's image block, from its "," to in front of its trailer, goes in front of
  // the first file's trailer. A broken second image proves it is never read.
  Bytes two(a.begin(), a.end() - 1);
  two.insert(two.end(), b.begin() + static_cast<std::ptrdiff_t>(first_block(b)), b.end() - 1);
  // Cuts off the second image's block terminator and the two bytes before it.
  two.resize(two.size() - 3);
  two.push_back(';');
  dir_.write("one.gif", a);
  dir_.write("two.gif", two);
  ASSERT_EQ(load("one.gif"), 0);
  const Bytes expected = screen();
  vm_->screen().set_text_mode();
  ASSERT_EQ(load("two.gif"), 0) << vm_.host().reports();
  EXPECT_EQ(screen(), expected);
  EXPECT_EQ(pixel(100, 100), 9);
}

// The header is checked before the display changes, but the image data is decoded onto a screen
// already in graphics mode and filled with the background. A fault in the data therefore leaves
// that screen behind, unlike the refusals above.
TEST_F(Loader, BadImageDataEndTheProgramAfterTheScreenIsSetUp) {
  Bytes gif = encode_gif87a(small_image());
  gif.resize(gif.size() - 4);  // the last data bytes (with the end code), the block, the trailer
  dir_.write("cut.gif", gif);
  EXPECT_EQ(load("cut.gif"), 1);
  EXPECT_EQ(vm_.host().reports(), fatal_report_text("Illegal function call") + "\n" +
                                      where("cut.gif") + ": the file ends after " +
                                      std::to_string(gif.size()) +
                                      " bytes, inside its image data: it is cut short\n");
  EXPECT_EQ(vm_->screen().mode(), DisplayMode::graphics);
  EXPECT_EQ(pixel(0, 0), 9);
}

TEST_F(Loader, AnEmptyNameIsAskedFor) {
  dir_.write("pic.gif", encode_gif87a(small_image()));
  // The keys are queued before the load, since nobody types while it runs. The backspace takes
  // back the "x", so the answer is "pic", which then gets ".gif" like any name without a dot.
  for (const char* key : {"x", "\b", "p", "i", "c", "\r"}) vm_->keyboard().push(key);
  ASSERT_EQ(load(""), 0) << vm_.host().reports();
  EXPECT_EQ(text_row(1, 14), "GIF file? pic ");
  EXPECT_EQ(vm_->screen().mode(), DisplayMode::graphics);
  EXPECT_EQ(pixel(2, 3), 1);
}

TEST_F(Loader, AnEmptyAnswerEndsTheProgramWithNothingMorePrinted) {
  vm_->keyboard().push("\r");
  // Status 1 with an empty report: giving no name ends the program, but is not reported as an
  // error.
  EXPECT_EQ(load(""), 1);
  EXPECT_EQ(text_row(1, 12), "GIF file?   ");
  EXPECT_EQ(vm_->text().state().row, 2);
  // The cursor has moved to row 2, and that row must still be blank.
  EXPECT_EQ(text_row(2, 80), std::string(80, ' '));
  EXPECT_EQ(vm_.host().reports(), "");
  EXPECT_EQ(vm_->screen().mode(), DisplayMode::text);
}

// quorvex-tool render, run as a program in a directory of its own.
class RenderTool : public ::testing::Test {
 protected:
  // Runs the tool through the shell and gives its exit status, or -1 if it did not exit normally.
  // The redirection applies after the cd, so stderr.txt lands in the test's directory, and each
  // run overwrites the one before.
  int render(const std::string& picture, const std::string& out) {
    const std::string command = "cd '" + dir_.path().string() +
                                "' && '" QUORVEX_TOOL_PATH "' render '" + picture + "' '" + out +
                                "' 2> stderr.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  Bytes read(const std::string& name) {
    std::ifstream in(dir_.path() / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // A file of the directory the tool runs in, as its messages name it.
  std::string where(const std::string& name) {
    return name + " in " + std::filesystem::absolute(dir_.path()).lexically_normal().string();
  }
  TempDir dir_;
};

TEST_F(RenderTool, WritesTheRawDumpOfTheLoadedPicture) {
  dir_.write("forest.gif", encode_gif87a(small_image()));
  ASSERT_EQ(render("forest", "out.raw"), 0);
  // The same picture loaded in this process gives the dump that the tool's file must equal byte
  // for byte.
  virt::VirtualMachine vm;
  vm->set_directory(dir_.path());
  ASSERT_EQ(run_program(vm.machine(), [](Machine& m) { load_picture(m, "forest"); }), 0);
  const Bytes dump = read("out.raw");
  ASSERT_EQ(dump.size(), 64000u + 768u);
  EXPECT_EQ(dump, raw_dump(vm->video()));
  // Spot checks that do not rely on raw_dump(): the background at (0, 0), the image's first pixel
  // at (2, 3), and the blue of palette entry 15, stored as the 6-bit value 63 - 15 = 48.
  EXPECT_EQ(dump[0], 9);
  EXPECT_EQ(dump[3 * 320 + 2], 1);
  EXPECT_EQ(dump[64000 + 3 * 15 + 2], 63 - 15);
}

TEST_F(RenderTool, WritesAPngWhenAskedFor) {
  dir_.write("forest.gif", encode_gif87a(small_image()));
  ASSERT_EQ(render("forest.gif", "out.png"), 0);
  const Bytes png = read("out.png");
  ASSERT_GT(png.size(), 24u);
  // Byte 0 of a PNG is not a letter; the "PNG" of its signature starts at byte 1.
  EXPECT_EQ(png[1], 'P');
  // The IHDR chunk: 320 x 200, 8 bits, colour type 2 (RGB).
  EXPECT_EQ((png[18] << 8) | png[19], 320);
  // PNG numbers are big-endian, and the low two bytes of the 4-byte height are enough for 200.
  EXPECT_EQ((png[22] << 8) | png[23], 200);
  EXPECT_EQ(png[25], 2);
}

TEST_F(RenderTool, ARefusedPictureExitsWith1AndWritesNoOutput) {
  Bytes gif = encode_gif87a(small_image());
  // Sets the aspect byte, so the file is refused before any picture exists to write out.
  gif[12] = 1;
  dir_.write("bad.gif", gif);
  EXPECT_EQ(render("bad.gif", "out.raw"), 1);
  EXPECT_FALSE(fs::exists(dir_.path() / "out.raw"));
  const Bytes err = read("stderr.txt");
  // The tool puts its own name and the picture's as typed before the loader's message; the
  // explanatory line after it is the one the loader tests expect.
  EXPECT_EQ(std::string(err.begin(), err.end()),
            "quorvex-tool render: bad.gif: Bad screen descriptor.\n" + where("bad.gif") +
                ": its aspect byte is 1, and the game takes only 0\n");

  // The second run replaces stderr.txt, so what is read next holds this run's message alone.
  EXPECT_EQ(render("missing.gif", "out.raw"), 1);
  EXPECT_FALSE(fs::exists(dir_.path() / "out.raw"));
  const Bytes missing = read("stderr.txt");
  EXPECT_EQ(std::string(missing.begin(), missing.end()),
            "quorvex-tool render: missing.gif: File not found\ncannot open " +
                where("missing.gif") + ": No such file or directory\n");
}

}  // namespace
}  // namespace quorvex
