// SPDX-License-Identifier: GPL-3.0-or-later
// The direct reader and the cleaning path build the same document from every
// GPX file in the tree and from texts made here; what the direct reader
// declines goes the cleaning way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GpxDump.h"
#include "ScratchFolder.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/GpxDirectReader.h"
#include "gpx/TextEncoding.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every GPX file of the tree: the reader's fixtures, the fuzz seeds, the
// assets and the built-in sample.
std::vector<fs::path> treeFiles() {
  const fs::path root(TARNVIK_SOURCE_DIR);
  std::vector<fs::path> files;
  // The fuzz seeds are taken whatever their names.
  const struct {
    const char* folder;
    bool everyFile;
  } folders[] = {{"tests/gpx/data", false}, {"tests/fuzz/corpus/fuzz_gpx", true}, {"data", false}};
  for (const auto& [folder, everyFile] : folders) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".gpx" || ext == ".xml" || everyFile))
        files.push_back(entry.path());
    }
  }
  files.push_back(root / "src/app/res/sample.gpx");
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(GpxPaths, EveryFileOfTheTreeGivesTheSameDocumentBothWays) {
  const std::vector<fs::path> files = treeFiles();
  ASSERT_GT(files.size(), 10u);
  int direct = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::unique_ptr<Gpx> cleaned(analyzeXmlFileCleaned(file.c_str()));
    const std::unique_ptr<Gpx> chosen(analyzeXmlFile(file.c_str()));
    EXPECT_EQ(dumpGpx(chosen.get()), dumpGpx(cleaned.get()));
    // The text variant chooses the same way (a UTF-16 file ends at its first
    // NUL byte as a text).
    const std::string text = readAll(file);
    const std::unique_ptr<Gpx> fromText(analyzeXmlBuf(text.c_str()));
    const std::unique_ptr<Gpx> textCleaned(analyzeXmlBufCleaned(text.c_str()));
    EXPECT_EQ(dumpGpx(fromText.get()), dumpGpx(textCleaned.get()));
    GpxDirectResult result = readGpxDirectFile(file.c_str());
    if (result.status == GpxDirectStatus::Read) {
      ++direct;
      EXPECT_EQ(dumpGpx(result.gpx.get()), dumpGpx(cleaned.get()));
    }
  }
  // The comparison means something only when most files go the direct way.
  EXPECT_GE(direct * 2, static_cast<int>(files.size()));
}

TEST(GpxPaths, TracksRoutesAndWaypointsKeepTheirKind) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">"
      "<wpt lat=\"1\" lon=\"2\"><name>Hut</name></wpt>"
      "<rte><name>R</name><rtept lat=\"1\" lon=\"2\"/><rtept lat=\"1.1\" lon=\"2\"/></rte>"
      "<trk><name>T</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>\n";
  const std::unique_ptr<Gpx> cleaned(analyzeXmlBufCleaned(text.c_str()));
  GpxDirectResult direct = readGpxDirectText(text.data(), text.size());
  ASSERT_EQ(direct.status, GpxDirectStatus::Read);
  for (const Gpx* gpx : {static_cast<const Gpx*>(cleaned.get()),
                         static_cast<const Gpx*>(direct.gpx.get())}) {
    ASSERT_EQ(gpx->getTrackCount(), 3u);
    std::map<std::string, TrackKind> kinds;
    for (size_t t = 0; t < 3; ++t) {
      const Track* track = gpx->getTrack(static_cast<long>(t));
      kinds[track->getTrackName()] = track->kind();
    }
    EXPECT_EQ(kinds["T"], TrackKind::Track);
    EXPECT_EQ(kinds["R"], TrackKind::Route);
    EXPECT_EQ(kinds["WP: Hut"], TrackKind::Waypoint);
  }
}

TEST(GpxPaths, TheUsualFilesAreReadDirectly) {
  const fs::path root(TARNVIK_SOURCE_DIR);
  // Among them the files as watches and bike computers write them (sensor
  // values in the point extensions, the gpx start tag over several lines),
  // in UTF-8, Latin-1, windows-1252 and UTF-16, and names in CDATA sections.
  for (const char* file :
       {"src/app/res/sample.gpx", "data/test-track.gpx", "tests/gpx/data/times.gpx",
        "tests/gpx/data/numbers.gpx", "tests/gpx/data/watch.gpx", "tests/gpx/data/watch-latin1.gpx",
        "tests/gpx/data/watch-utf16.gpx", "tests/gpx/data/sensors.gpx",
        "tests/gpx/data/extensions.gpx", "tests/gpx/data/latin1.gpx",
        "tests/gpx/data/windows-1252.gpx", "tests/gpx/data/utf16.gpx", "tests/gpx/data/mixed.gpx",
        "tests/gpx/data/heights.gpx", "tests/gpx/data/coordinates.gpx",
        "tests/gpx/data/route-times.gpx"}) {
    EXPECT_EQ(readGpxDirectFile((root / file).c_str()).status, GpxDirectStatus::Read) << file;
  }
}

// Texts the direct reader must decline (the cleaning pass may treat them in
// its own way) or read, and in every case the same document both ways.
TEST(GpxPaths, TextsAtTheEdgesGiveTheSameDocumentBothWays) {
  const std::string head = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">";
  const std::string pt = "<trk><name>A</name><trkseg><trkpt lat=\"1\" lon=\"2\">";
  const std::string end = "</trkpt></trkseg></trk></gpx>\n";
  struct Case {
    std::string text;
    bool direct;
  };
  const std::vector<Case> cases = {
      {head + pt + "<ele>5</ele><time>2020-01-01T00:00:00Z</time>" + end, true},
      // White space written as such is collapsed as the cleaning pass does;
      // white space from character references is left to it.
      {head + pt + "<ele> 5</ele>" + end, true},
      {head + pt + "<time>2020-01-01T00:00:00Z\n</time>" + end, true},
      {head + pt + "<time> \n\t</time><ele>\r\n</ele>" + end, true},
      {head + "<wpt lat=\"1\" lon=\"2\"><name>\n  Hut\t \n Co  </name><cmt>a\n\nb</cmt>"
              "<desc>x  y</desc></wpt></gpx>", true},
      {head + "<wpt lat=\"1\" lon=\"2\"><desc>x &amp;  y</desc></wpt></gpx>", false},
      {head + "<wpt lat=\"1\" lon=\"2\"><desc>a&#10;b</desc></wpt></gpx>", false},
      {head + "<wpt lat=\"1\" lon=\"2\"><desc>a&#32; b</desc></wpt></gpx>", false},
      {head + "<wpt lat=\"1\" lon=\"2\"><desc>a&#32;b</desc></wpt></gpx>", true},
      {head + pt + "<ele><!-- x -->5</ele>" + end, false},
      // CDATA sections: their text as it is, joined; other text beside them,
      // and tabs in them, are left to the cleaning path.
      {head + pt + "<ele><![CDATA[5]]></ele>" + end, true},
      {head + pt + "<ele>\n <![CDATA[]]> </ele><time><![CDATA[]]></time>" + end, true},
      {head + "<wpt lat=\"1\" lon=\"2\"><name><![CDATA[ Hut  &amp; <b>Co</b>\n ]]></name>"
              "<desc> <![CDATA[a]]>\n<![CDATA[b]]> </desc></wpt></gpx>", true},
      {head + "<wpt lat=\"1\" lon=\"2\"><desc>x<![CDATA[a]]></desc></wpt></gpx>", false},
      {head + "<wpt lat=\"1\" lon=\"2\"><desc><![CDATA[a]]>&#32;</desc></wpt></gpx>", false},
      {head + "<wpt lat=\"1\" lon=\"2\"><desc><![CDATA[a\tb]]></desc></wpt></gpx>", false},
      {head + "<wpt lat=\"1\" lon=\"2\"><desc><![CDATA[a\r\r\r\rb]]></desc></wpt></gpx>", false},
      {head + pt + "<ele>5<b/></ele>" + end, false},
      {head + pt + "<ele></ele><ele>7</ele>" + end, true},
      {head + pt + "<ele>1e3x</ele><time>bad</time>" + end, true},
      {head + pt + "<ele>&#x35;</ele><extensions><time>x</time></extensions>" + end, true},
      // Sensor values: any prefix and depth, the first readable value of each
      // kind, only the first extensions element, values out of range or not
      // numbers left out, blanks around them allowed.
      {head + pt + "<extensions><a:TrackPointExtension><a:hr>121</a:hr><a:cad>80</a:cad>"
                   "<a:atemp>-3.5</a:atemp></a:TrackPointExtension><power>150</power>"
                   "<a:hr>99</a:hr></extensions>" + end, true},
      {head + pt + "<extensions><hr>0</hr><hr>x</hr><hr>301</hr><hr>1e2</hr><cad>-1</cad>"
                   "<cad>+5</cad><Cadence>\n 60 \n</Cadence><temp>nan</temp><temp>0x10</temp>"
                   "<watts>5001</watts><PowerInWatts>&#x32;50</PowerInWatts></extensions>" + end,
       true},
      {head + pt + "<extensions><p:x><q:y><heartrate>140</heartrate></q:y></p:x></extensions>"
                   "<extensions><power>9</power></extensions>" + end, true},
      {head + pt + "<extensions><wtemp>20</wtemp><depth>3</depth><hr/><hr></hr></extensions>" + end,
       true},
      {head + "<trk><trkseg><trkpt lat=\"91\" lon=\"2\"><extensions><hr>100</hr></extensions>"
              "</trkpt><trkpt lat=\"1\" lon=\"2\"><extensions><hr>101</hr></extensions>" + end,
       true},
      {head + "<rte><rtept lat=\"1\" lon=\"2\"><extensions><hr>100</hr></extensions></rtept></rte>"
              "<wpt lat=\"1\" lon=\"2\"><extensions><hr>100</hr></extensions></wpt></gpx>",
       true},
      // U+FEFF, which the cleaning pass drops, in a text or a value.
      {head + pt + "<time>2020-01-01T00:00:00\xef\xbb\xbfZ</time>" + end, false},
      {head + pt + "<extensions><hr>1&#xFEFF;20</hr></extensions>" + end, false},
      {"<gpx creator=\"a\xef\xbb\xbf\"><trk/></gpx>", false},
      {"<gpx><wpt lat=\"\xef\xbb\xbf" "1\" lon=\"2\"/></gpx>", false},
      // Comments and elements inside a sensor value are left to the cleaning path.
      {head + pt + "<extensions><hr>1<!-- c -->2</hr></extensions>" + end, false},
      {head + pt + "<extensions><hr><![CDATA[ 120 ]]></hr><cad>\n<![CDATA[80]]></cad></extensions>" +
           end, true},
      {head + pt + "<extensions><hr>120<x/></hr></extensions>" + end, false},
      {head + "<trk><name>Hut &amp; Co</name><number>+4</number></trk></gpx>", true},
      {head + "<trk><name>a  b</name></trk></gpx>", true},
      {head + "<extensions><trk><name>hidden</name></trk></extensions></gpx>", false},
      {head + "<trk><trkpt lat=\"1\" lon=\"2\"/></trk></gpx>", false},
      {head + "<wpt lat=\"1\" lon=\"2\"><name>S</name><cmt>c</cmt><desc>d</desc></wpt>"
              "<rte><name>R</name><rtept lat=\"3\" lon=\"4\"><ele>9</ele>"
              "<time>2020-01-01T00:00:00Z</time></rtept></rte>"
              "<wpt lat=\"5\"/><trk/></gpx>",
       true},
      {head + "<metadata><bounds minlat=\"1.5\" maxlon=\"x\"/></metadata><bounds minlat=\"9\"/></gpx>",
       true},
      // Other encodings are converted first, as the cleaning path does.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><trk><name>\xe9\x80\xff</name></trk></gpx>",
       true},
      {"<?xml version='1.0' encoding='windows-1252'?><gpx creator='\x80'><trk><name>\x81\x9f\xe4"
       "</name></trk></gpx>",
       true},
      {"<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><gpx><trk><name>A</name></trk></gpx>",
       false},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><gpx><trk><name>A</name></trk></gpx>", false},
      {"\xef\xbb\xbf<?xml version=\"1.0\"?><gpx><trk><name>\xc3\xa9\xc2\x85</name></trk></gpx>",
       true},
      // The creator as Garmin Connect writes it, in a start tag over several
      // lines; blanks written as line breaks inside the value are left out.
      {"<gpx creator=\"Garmin Connect\" version=\"1.1\"\n  xsi:schemaLocation=\"a b\"\n"
       "  xmlns=\"http://www.topografix.com/GPX/1/1\"><trk/></gpx>",
       true},
      {"<gpx version=\"1.1\"\n creator=\"a b\r\nc\"><trk/></gpx>", false},
      {"<gpx creator=\"a\tb\"><trk/></gpx>", false},
      {"<!DOCTYPE gpx [<!ENTITY e \"E\">]><gpx><trk><name>&e;</name></trk></gpx>", false},
      {"<gpx creator=\"a\nb c\"><trk/></gpx>", false},
      {"<gpx creator=\"a b\" x=\"1\n2\"><trk/></gpx>", true},
      {"<gpx creator=\"a b\"><trk/></gpx>", true},
      {"<gpx version=\"1.1\" verSion=\"2\"><trk/></gpx>", false},
      {"<!---->\n<gpx><trk/></gpx>", false},
      {"<!--\xef\xbb\xbf-->\n<gpx><trk/></gpx>", false},
      {"<!-- made by hand -->\n<gpx><trk/></gpx>", true},
      {"<root><gpx><trk/></gpx></root>", false},
      {"<gpx><trk><trkseg><trkpt><ele>1</ele><ele><gpx><trk/></gpx></ele></trkpt></trkseg></trk></gpx>",
       false},
      {"<?xmck test\">\n<?xml-stylesheet x?><gpx><trk/></gpx>", false},
      {"<gpx><trk><name>A</name></trk>", false},  // not well-formed
      {"<gpx><trk><name>A</nam></trk></gpx>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const GpxDirectResult direct = readGpxDirectText(c.text.data(), c.text.size());
    EXPECT_EQ(direct.status == GpxDirectStatus::Read, c.direct);
    const std::unique_ptr<Gpx> cleaned(analyzeXmlBufCleaned(c.text.c_str()));
    const std::unique_ptr<Gpx> chosen(analyzeXmlBuf(c.text.c_str()));
    EXPECT_EQ(dumpGpx(chosen.get()), dumpGpx(cleaned.get()));
  }
}

// An element is read only under its exact name: one whose first letter is
// written as another character is an unknown element on both paths, as if
// a letter were put in front of its name. The characters are U+0100 plus
// the letter (U+0174 for "t"), which a byte-wide view of the text would
// take for the letter itself.
// A text that ends before its gpx element does is read as far as it goes
// and marked, both ways; a whole one is not marked.
TEST(GpxPaths, ATextCutOffIsMarked) {
  const std::string head = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">\n";
  const std::string point = "<trkpt lat=\"47.1\" lon=\"11.2\"><ele>5</ele></trkpt>\n";
  const std::string points = "<trk><trkseg>\n" + point + point;
  const struct {
    std::string text;
    bool early;
  } cases[] = {
      {head + points + "</trkseg></trk>\n</gpx>\n", false},
      {head + points + "</trkseg></trk>\n</gpx >\n<!-- written by hand -->\n", false},
      {head + points + "</trkseg></trk></gpx>\n\n\n</junk", false},
      {"<gpx/>", false},
      {"<gpx version=\"1.1\" />", false},
      {"<trk>no gpx</trk>", false},
      {"", false},
      {head + points, true},
      {head + points + "</trkseg></trk>\n", true},
      {head + points + "</trkseg></trk>\n</gp", true},
      {head + points + "</trkseg></trk>\n</gpx", true},
      {head + points + "<trkpt lat=\"47.", true},
      {head + points + "<trkpt lat=\"47.1\" lon=\"11.2\"><ele>5", true},
      {"<gpx version=\"1.1\"", true},
      {"<gpxx><trk/></gpxx>", false},
      {"<!-- <gpx a --><gpx creator=\"a>b\" version='1/'/>", false},
      {"<?pi <gpx?><gpx creator=\"a>b\"><trk>", true},
      {"<gpx creator=\"a", true},
      {"<!--> <gpx a --><gpx><trk>", true},
      {"<!--> <gpx> --><gpx/>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(gpxTextEndsEarly(c.text.data(), c.text.size()), c.early);
    const std::unique_ptr<Gpx> chosen(analyzeXmlBuf(c.text.c_str()));
    const std::unique_ptr<Gpx> cleaned(analyzeXmlBufCleaned(c.text.c_str()));
    EXPECT_EQ(dumpGpx(chosen.get()), dumpGpx(cleaned.get()));
    if (chosen) {
      EXPECT_EQ(chosen->endsEarly(), c.early);
    }
  }
  // The fixture: twenty points, the file cut inside the start tag of the
  // last, reads as the nineteen whole ones; the one cut inside its time
  // keeps its position and height.
  const fs::path root(TARNVIK_SOURCE_DIR);
  const std::unique_ptr<Gpx> cut(analyzeXmlFile((root / "tests/gpx/data/cut-off.gpx").c_str()));
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->endsEarly());
  EXPECT_EQ(cut->getPointCount(), 19u);
  const std::string text = readAll(root / "tests/gpx/data/cut-off.gpx");
  const std::string inTime =
      text.substr(0, text.rfind("<trkpt")) +
      "<trkpt lat=\"47.004\" lon=\"11\">\n<ele>520</ele>\n<time>2024-06-01T08:0";
  const std::unique_ptr<Gpx> timeCut(analyzeXmlBuf(inTime.c_str()));
  ASSERT_TRUE(timeCut);
  EXPECT_TRUE(timeCut->endsEarly());
  ASSERT_EQ(timeCut->getPointCount(), 20u);
  const Track* track = timeCut->getTrack(0);
  EXPECT_EQ(track->getWayPoint(19)->getLatitude(), 47.004);
  EXPECT_EQ(track->getWayPoint(19)->getElevation(), 520);
  EXPECT_FALSE(track->getWayPoint(19)->hasTime());
}

TEST(GpxPaths, OnlyTheExactNameMakesAnElement) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">"
      "<metadata><bounds minlat=\"1\" minlon=\"2\" maxlat=\"3\" maxlon=\"4\"/></metadata>\n"
      "<wpt lat=\"1\" lon=\"2\"><ele>3</ele><time>2020-01-01T00:00:00Z</time><name>W</name>"
      "<cmt>C</cmt><desc>D</desc></wpt>\n"
      "<rte><name>R</name><number>2</number><rtept lat=\"3\" lon=\"4\"><ele>5</ele></rtept></rte>\n"
      "<trk><name>T</name><number>3</number><trkseg>\n"
      "<trkpt lat=\"5\" lon=\"6\"><ele>7</ele><time>2020-01-01T00:00:01Z</time>"
      "<extensions><a:hr>120</a:hr><cad>80</cad></extensions></trkpt>\n"
      "<trkpt lat=\"7\" lon=\"8\"/></trkseg></trk></gpx>\n";
  // `text` with every start and end tag of `element` renamed: its first
  // letter replaced by `first` (or `first` put in front when `before`).
  auto renamed = [&text](const std::string& element, const std::string& first, bool before) {
    std::string out = text;
    for (const char* open : {"<", "</", "<a:", "</a:"}) {
      const std::string tag = open + element;
      for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1)) {
        const char next = out[at + tag.size()];
        if (next != ' ' && next != '>' && next != '/') continue;
        const size_t letter = at + std::string(open).size();
        out.replace(letter, before ? 0 : 1, first);
      }
    }
    return out;
  };
  auto lookalike = [](char letter) {
    const unsigned code = 0x100u + static_cast<unsigned char>(letter);
    return std::string{static_cast<char>(0xC0 | (code >> 6)),
                       static_cast<char>(0x80 | (code & 0x3F))};
  };
  int read = 0;
  for (const char* element : {"bounds", "wpt", "ele", "time", "name", "cmt", "desc", "rte",
                              "number", "rtept", "trk", "trkseg", "trkpt", "extensions", "hr",
                              "cad"}) {
    SCOPED_TRACE(element);
    const std::string lookalikeText = renamed(element, lookalike(element[0]), false);
    const std::string unknownText = renamed(element, "x", true);
    // (Without its trk, rte or trkseg the points are out of their place,
    // which the direct reader leaves to the cleaning path.)
    const GpxDirectResult direct = readGpxDirectText(lookalikeText.data(), lookalikeText.size());
    if (direct.status == GpxDirectStatus::Read) ++read;
    const std::unique_ptr<Gpx> cleaned(analyzeXmlBufCleaned(lookalikeText.c_str()));
    const std::unique_ptr<Gpx> chosen(analyzeXmlBuf(lookalikeText.c_str()));
    const std::unique_ptr<Gpx> unknown(analyzeXmlBufCleaned(unknownText.c_str()));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(dumpGpx(cleaned.get()), dumpGpx(unknown.get()));
    EXPECT_EQ(dumpGpx(chosen.get()), dumpGpx(unknown.get()));
  }
  EXPECT_EQ(read, 13);
  // The same for the root: no gpx element, no document.
  const std::string root = renamed("gpx", lookalike('g'), false);
  EXPECT_EQ(dumpGpx(std::unique_ptr<Gpx>(analyzeXmlBufCleaned(root.c_str())).get()),
            dumpGpx(nullptr));
  EXPECT_EQ(dumpGpx(std::unique_ptr<Gpx>(analyzeXmlBuf(root.c_str())).get()), dumpGpx(nullptr));
}

TEST(GpxPaths, ProgressReachesTheEndAndCancelStops) {
  const fs::path file = fs::path(TARNVIK_SOURCE_DIR) / "src/app/res/sample.gpx";
  const uint64_t size = fs::file_size(file);
  uint64_t last = 0;
  uint64_t total = 0;
  const GpxDirectResult read = readGpxDirectFile(file.c_str(), [&](uint64_t done, uint64_t all) {
    last = done;
    total = all;
    return true;
  });
  EXPECT_EQ(read.status, GpxDirectStatus::Read);
  EXPECT_EQ(last, size);
  EXPECT_EQ(total, size);
  EXPECT_EQ(readGpxDirectFile(file.c_str(), [](uint64_t, uint64_t) { return false; }).status,
            GpxDirectStatus::Cancelled);
  GpxRefusal refusal = GpxRefusal::None;
  EXPECT_EQ(analyzeXmlFile(file.c_str(), refusal, [](uint64_t, uint64_t) { return false; }),
            nullptr);
}

// Texts in other encodings are converted piece by piece in the direct path
// and whole in the cleaning path: the same text whatever the pieces, also
// where a piece cuts a character (UTF-16 surrogates, a byte left over).
TEST(GpxPaths, AConversionInPiecesGivesTheWholeConversion) {
  auto utf16 = [](const std::u16string& text, bool little) {
    std::string out = little ? "\xff\xfe" : "\xfe\xff";
    for (char16_t unit : text) {
      const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
      out += little ? std::string{low, high} : std::string{high, low};
    }
    return out;
  };
  const std::u16string wide = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><gpx><trk><name>"
                              u"Z\u00fcrich \U0001F3C3 \u20ac</name></trk></gpx>";
  const std::string latin1 =
      "<?xml version='1.0' encoding='ISO-8859-1'?>\n<gpx><trk><name>H\xf6he \xe9t\xe9</name></trk>"
      "</gpx>";
  const std::string cp1252 =
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?><gpx creator=\"\x80\x81\x8d\">"
      "<trk/></gpx>";
  for (const std::string& text :
       {utf16(wide, true), utf16(wide, false), utf16(wide, true) + "\x3c", latin1, cp1252,
        latin1 + std::string(3000, 'x')}) {
    SCOPED_TRACE(text);
    std::string whole;
    ASSERT_TRUE(decodeToUtf8(text.data(), text.size(), whole));
    for (size_t piece : {1, 2, 3, 5, 64, 1023, 1024, 1025}) {
      Utf8Decoder decoder;
      ASSERT_TRUE(decoder.start(text.data(), text.size()));
      std::string pieces;
      for (size_t at = 0; at < text.size(); at += piece)
        decoder.convert(text.data() + at, std::min(piece, text.size() - at), false, pieces);
      decoder.convert(nullptr, 0, true, pieces);
      EXPECT_EQ(pieces, whole) << "pieces of " << piece;
    }
  }
}

// Files larger than the reader's pieces in Latin-1 and UTF-16: a character
// cut by a piece, a name with accents, the same document both ways.
TEST(GpxPaths, LargeFilesInOtherEncodingsGiveTheSameDocumentBothWays) {
  std::string body;
  for (int i = 0; i < 14000; ++i) {
    body += "<trkpt lat=\"47." + std::to_string(i) + "\" lon=\"8.5\"><ele>" + std::to_string(i % 700) +
            "</ele><extensions><hr>" + std::to_string(90 + i % 90) + "</hr></extensions></trkpt>\n";
  }
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<gpx creator=\"Ger\xc3\xa4t\"><trk><name>Tour \xc3\xbc" "ber den Pass</name>"
                           "<trkseg>\n" + body + "</trkseg></trk></gpx>\n";
  std::string latin1;
  std::string utf16le = "\xff\xfe";
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Only two-byte sequences (a, u) occur in the text above.
    const unsigned code = c < 0x80 ? c : ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    latin1 += static_cast<char>(code);
    utf16le += std::string{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  }
  std::string declared16 = utf16le;
  const std::string from = "ISO-8859-1";
  const size_t at = utf8.find(from);
  // "UTF-16" in place of the Latin-1 name (two bytes a character).
  std::string name16;
  for (char c : std::string("UTF-16")) name16 += std::string{c, '\0'};
  declared16.replace(2 + 2 * at, 2 * from.size(), name16);
  ASSERT_GT(latin1.size(), size_t{1} << 20);
  const ScratchFolder folder("tarnvik-gpx-paths");
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"latin1.gpx", latin1},
                                   {"utf16.gpx", declared16}}) {
    SCOPED_TRACE(name);
    const fs::path file = folder.write(name, text);
    const GpxDirectResult direct = readGpxDirectFile(file.c_str());
    ASSERT_EQ(direct.status, GpxDirectStatus::Read);
    const std::unique_ptr<Gpx> cleaned(analyzeXmlFileCleaned(file.c_str()));
    const std::string dump = dumpGpx(direct.gpx.get());
    EXPECT_EQ(dump, dumpGpx(cleaned.get()));
    EXPECT_NE(dump.find("[Tour \xc3\xbc" "ber den Pass] 0 points 14000"), std::string::npos);
    EXPECT_NE(dump.find("creator=Ger\xc3\xa4t\n"), std::string::npos);
    EXPECT_NE(dump.find(" hr=0x1.68p+6\n"), std::string::npos);  // 90 bpm
  }
}
