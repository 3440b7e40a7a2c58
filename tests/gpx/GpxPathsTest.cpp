// The direct reader and the cleaning path build the same document from every
// GPX file in the tree and from texts made here; what the direct reader
// declines goes the cleaning way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GpxDump.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/GpxDirectReader.h"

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
    const std::unique_ptr<Gpx> cleaned(AnalyzeXmlFileCleaned(file.c_str()));
    const std::unique_ptr<Gpx> chosen(AnalyzeXmlFile(file.c_str()));
    EXPECT_EQ(dumpGpx(chosen.get()), dumpGpx(cleaned.get()));
    // The text variant chooses the same way (a UTF-16 file ends at its first
    // NUL byte as a text).
    const std::string text = readAll(file);
    const std::unique_ptr<Gpx> fromText(AnalyzeXmlBuf(text.c_str()));
    const std::unique_ptr<Gpx> textCleaned(AnalyzeXmlBufCleaned(text.c_str()));
    EXPECT_EQ(dumpGpx(fromText.get()), dumpGpx(textCleaned.get()));
    GpxDirectResult result = ReadGpxDirectFile(file.c_str());
    if (result.status == GpxDirectStatus::Read) {
      ++direct;
      EXPECT_EQ(dumpGpx(result.gpx.get()), dumpGpx(cleaned.get()));
    }
  }
  // The comparison means something only when most files go the direct way.
  EXPECT_GE(direct * 2, static_cast<int>(files.size()));
}

TEST(GpxPaths, TheUsualFilesAreReadDirectly) {
  const fs::path root(TARNVIK_SOURCE_DIR);
  for (const char* file : {"src/app/res/sample.gpx", "data/test-track.gpx",
                           "tests/gpx/data/times.gpx", "tests/gpx/data/numbers.gpx"}) {
    EXPECT_EQ(ReadGpxDirectFile((root / file).c_str()).status, GpxDirectStatus::Read) << file;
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
      {head + pt + "<ele> 5</ele>" + end, false},
      {head + pt + "<time>2020-01-01T00:00:00Z\n</time>" + end, false},
      {head + pt + "<ele><!-- x -->5</ele>" + end, false},
      {head + pt + "<ele><![CDATA[5]]></ele>" + end, false},
      {head + pt + "<ele>5<b/></ele>" + end, false},
      {head + pt + "<ele></ele><ele>7</ele>" + end, true},
      {head + pt + "<ele>1e3x</ele><time>bad</time>" + end, true},
      // A point's extensions (its sensor values) are read by the cleaning path.
      {head + pt + "<ele>&#x35;</ele><extensions><time>x</time></extensions>" + end, false},
      {head + "<trk><name>Hut &amp; Co</name><number>+4</number></trk></gpx>", true},
      {head + "<trk><name>a  b</name></trk></gpx>", false},
      {head + "<extensions><trk><name>hidden</name></trk></extensions></gpx>", false},
      {head + "<trk><trkpt lat=\"1\" lon=\"2\"/></trk></gpx>", false},
      {head + "<wpt lat=\"1\" lon=\"2\"><name>S</name><cmt>c</cmt><desc>d</desc></wpt>"
              "<rte><name>R</name><rtept lat=\"3\" lon=\"4\"><ele>9</ele>"
              "<time>2020-01-01T00:00:00Z</time></rtept></rte>"
              "<wpt lat=\"5\"/><trk/></gpx>",
       true},
      {head + "<metadata><bounds minlat=\"1.5\" maxlon=\"x\"/></metadata><bounds minlat=\"9\"/></gpx>",
       true},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><trk><name>\xe9</name></trk></gpx>",
       false},
      {"<!DOCTYPE gpx [<!ENTITY e \"E\">]><gpx><trk><name>&e;</name></trk></gpx>", false},
      {"<gpx creator=\"a\nb c\"><trk/></gpx>", false},
      {"<gpx creator=\"a b\"><trk/></gpx>", true},
      {"<gpx version=\"1.1\" verSion=\"2\"><trk/></gpx>", false},
      {"<!---->\n<gpx><trk/></gpx>", false},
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
    const GpxDirectResult direct = ReadGpxDirectText(c.text.data(), c.text.size());
    EXPECT_EQ(direct.status == GpxDirectStatus::Read, c.direct);
    const std::unique_ptr<Gpx> cleaned(AnalyzeXmlBufCleaned(c.text.c_str()));
    const std::unique_ptr<Gpx> chosen(AnalyzeXmlBuf(c.text.c_str()));
    EXPECT_EQ(dumpGpx(chosen.get()), dumpGpx(cleaned.get()));
  }
}

TEST(GpxPaths, ProgressReachesTheEndAndCancelStops) {
  const fs::path file = fs::path(TARNVIK_SOURCE_DIR) / "src/app/res/sample.gpx";
  const uint64_t size = fs::file_size(file);
  uint64_t last = 0;
  uint64_t total = 0;
  const GpxDirectResult read = ReadGpxDirectFile(file.c_str(), [&](uint64_t done, uint64_t all) {
    last = done;
    total = all;
    return true;
  });
  EXPECT_EQ(read.status, GpxDirectStatus::Read);
  EXPECT_EQ(last, size);
  EXPECT_EQ(total, size);
  EXPECT_EQ(ReadGpxDirectFile(file.c_str(), [](uint64_t, uint64_t) { return false; }).status,
            GpxDirectStatus::Cancelled);
  GpxRefusal refusal = GpxRefusal::None;
  EXPECT_EQ(AnalyzeXmlFile(file.c_str(), refusal, [](uint64_t, uint64_t) { return false; }),
            nullptr);
}
