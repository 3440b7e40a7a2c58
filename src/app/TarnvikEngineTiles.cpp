// SPDX-License-Identifier: GPL-3.0-or-later
// Tile backgrounds in the track canvas: the sources of the run, the tiles
// taken from the fetcher each frame, and their drawing under the track.
#include "app/TarnvikEngine.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <SDL.h>
#include <SDL_image.h>

#include "GuiCheckBox.h"
#include "GuiComboBox.h"
#include "app/Locale.h"
#include "gpx/Track.h"
#include "map/MapDownload.h"
#include "map/MapStore.h"
#include "tiles/MbTiles.h"
#include "tiles/TileCheck.h"

namespace {

// "Tarnvik/<version> (tile background)", as the map download names itself.
std::string tileUserAgent() {
  // The part from the first " (" on is cut before the new one is added, so the agent names one
  // purpose only. Without that part the whole text of mapDownloadUserAgent() stays in front.
  std::string agent = mapDownloadUserAgent();
  const size_t open = agent.find(" (");
  if (open != std::string::npos) agent.erase(open);
  return agent + " (tile background)";
}

// The bytes of the regular files below `folder`.
std::uintmax_t folderBytes(const std::filesystem::path& folder) {
  std::uintmax_t total = 0;
  std::error_code error;
  // The std::error_code overloads keep a missing or unreadable folder from throwing. Such a folder
  // counts as 0 bytes.
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return 0;
  // increment(error) takes the place of ++it, which would throw on a folder that cannot be read.
  // An error ends the walk, and the bytes counted so far are returned.
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code e;
    if (it->is_regular_file(e)) total += it->file_size(e);
  }
  return total;
}

}  // namespace

void TarnvikEngine::setUpTiles() {
  std::string text;
  {
    // A settings file that cannot be opened leaves `text` empty, so a first run without settings
    // goes the same way as any other.
    std::ifstream in(settingsFilePath());
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  std::vector<std::string> problems;
  const std::vector<TileSource> user = tileSourcesFromSettings(text, &problems);
  for (const std::string& problem : problems)
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Settings: %s", problem.c_str());
  const char* url = std::getenv("TARNVIK_TILE_URL");
  const TileSource environment = tileSourceFromEnvironment(url);
  // An unset or empty variable is passed over in silence. The warning is for a value that is there
  // but gave a source without a name.
  if (url && *url && environment.name.empty())
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION,
                "TARNVIK_TILE_URL is no tile URL (http or https with {z}, {x} and {y}): %s", url);
  mState.tiles.sources = allTileSources(user, environment);
  // The environment's source is taken to be the last one in the list, so a valid one is chosen at
  // once by the index size - 1. With two sources before it that is index 2.
  if (!environment.name.empty()) chooseTileSource(static_cast<int>(mState.tiles.sources.size()) - 1);
}

// Gives null for the vector map (-1) and for an index out of range. The pointer leads into the
// `sources` vector, so it must not be held across openTileFile(), which may add to that vector.
const TileSource* TarnvikEngine::chosenTileSource() const {
  const int chosen = mState.tiles.chosen;
  if (chosen < 0 || chosen >= static_cast<int>(mState.tiles.sources.size())) return nullptr;
  return &mState.tiles.sources[static_cast<size_t>(chosen)];
}

void TarnvikEngine::chooseTileSource(int index) {
  // The index is stored unchecked and then tested through chosenTileSource(). An index without a
  // source becomes -1, the vector map, and the layer and the fetcher stay as they are.
  mState.tiles.chosen = index;
  const TileSource* source = chosenTileSource();
  if (!source) {
    mState.tiles.chosen = -1;
    return;
  }
  mState.tiles.layer.setSource(*source);
  // The fetcher is made with the first source chosen. Until then it is null, and collectTiles()
  // and drawTileBackground() have to test for it.
  if (!mState.tiles.fetcher) {
    TileCache cache(TileCache::defaultRoot(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME")));
    // One limit for the cache folder: the maps' share leaves the rest to the tiles.
    auto limit = [] {
      const std::uintmax_t all = mapCacheLimit();
      const std::uintmax_t maps = folderBytes(mapCacheFolder());
      // The sizes are unsigned, so the comparison must come before the subtraction: with a limit
      // of 500 and maps of 600 bytes the difference would wrap to a huge number instead of giving
      // 0.
      return all > maps ? all - maps : 0;
    };
    mState.tiles.fetcher = std::make_unique<TileFetcher>(
        std::move(cache), tileUserAgent(), [] { GuiEngine::wake(); }, 4, limit);
    mState.tiles.fetcher->setDecoder(decodeTileWithSdlImage);
  } else {
    mState.tiles.fetcher->forget();
  }
}

void TarnvikEngine::collectTiles() {
  // This comes before the test for a fetcher, so the selector also follows the state while no tile
  // source was ever chosen.
  showBackgroundChoice();
  if (!mState.tiles.fetcher) return;
  const int added = mState.tiles.layer.add(mState.tiles.fetcher->take());
  // Debug priority: only a log file (--log) records it.
  if (added > 0)
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "Tiles: %d came, %zu held", added,
                 mState.tiles.layer.held());
  // `missing` is what drawTileBackground() counted when it last drew. Being offline matters only
  // while tiles are lacking in the view and a source is chosen.
  const bool offline = mState.tiles.fetcher->counts().offline && mState.tiles.missing > 0 &&
                       chosenTileSource() != nullptr;
  // The message is set only on the change to offline. Setting it on every call would overwrite
  // each other text in the status line.
  if (offline && !mState.tiles.offline) setStatus(_("offline: showing cached tiles"));
  mState.tiles.offline = offline;
}

void TarnvikEngine::drawTileBackground(cairo_t* cr, Track* track) {
  // The test for null and for an empty track must stay first, since the projection bounds and the
  // ground elevation are read from the track.
  if (!track || track->getWayPointCount() == 0 || !mState.tiles.fetcher) return;
  const ViewProjector projector(mState.view, projectionBounds(track), canvasWidth(),
                                canvasHeight(), trackGroundElevation(*track));
  // The request to the fetcher and the drawing share one plan and one projector, so the tiles
  // asked for are those of the view being drawn.
  const TilePlan plan = mState.tiles.layer.plan(projector);
  if (const TileSource* source = chosenTileSource())
    mState.tiles.fetcher->want(*source, plan.wanted);
  mState.tiles.missing = mState.tiles.layer.draw(cr, projector, plan);
}

// The index is that of the selector: 0 is the vector map, 1 to n are the sources, and n + 1 is
// "None". With three sources, index 2 chooses sources[1] and index 4 hides the map.
void TarnvikEngine::chooseBackground(int index) {
  const int sources = static_cast<int>(mState.tiles.sources.size());
  const bool none = index > sources;
  // "None" changes neither `chosen` nor `kept`, so the background is still known when the map is
  // shown again.
  if (!none) {
    chooseTileSource(index - 1);
    const TileSource* source = chosenTileSource();
    // A source of this run only is not kept: the settings keep what was before it.
    if (!source)
      mState.tiles.kept.clear();
    else if (source->name != tileSourceFromEnvironment(std::getenv("TARNVIK_TILE_URL")).name)
      mState.tiles.kept = source->name;
  }
  mState.options.showMap = !none;
  if (mState.controls.showMap) {
    mState.controls.showMap->mPressed = !none;
    mState.controls.showMap->invalidate();
  }
  showBackgroundChoice();
}

void TarnvikEngine::showBackgroundChoice() {
  GuiComboBox* combo = mState.controls.background;
  if (!combo) return;
  const size_t items = mState.tiles.sources.size() + 2;
  // The items are built again only when their number changes. That is enough for openTileFile(),
  // because an entry it replaces has the same path and therefore the same name.
  if (mState.tiles.choiceItems != items) {
    combo->clear();
    combo->addItem(0, _("Vector map"));
    for (size_t i = 0; i < mState.tiles.sources.size(); ++i)
      combo->addItem(static_cast<int>(i) + 1, mState.tiles.sources[i].name);
    combo->addItem(static_cast<int>(items) - 1, _("None"));
    mState.tiles.choiceItems = items;
  }
  // The reverse of the mapping in chooseBackground(): with three sources, chosen = 1 gives item 2,
  // chosen = -1 gives item 0, and a hidden map gives item 4, "None".
  const int shown = mState.options.showMap ? mState.tiles.chosen + 1 : static_cast<int>(items) - 1;
  if (combo->getSelectedIndex() != shown) {
    combo->setSelectedIndex(shown, false);
    combo->invalidate();
  }
}

// An environment source already chosen wins over the kept name, so setUpTiles() has to run first
// for it to count.
void TarnvikEngine::chooseKeptBackground(const std::string& name) {
  const TileSource* chosen = chosenTileSource();
  if (chosen && chosen->name == tileSourceFromEnvironment(std::getenv("TARNVIK_TILE_URL")).name) {
    mState.tiles.kept = name;  // kept as it was; this run shows the environment's
    return;
  }
  // The first source of that name is taken. An empty name, or one no longer in the list, clears
  // `kept` and leaves the present choice alone.
  for (size_t i = 0; i < mState.tiles.sources.size(); ++i) {
    if (!name.empty() && mState.tiles.sources[i].name == name) {
      chooseTileSource(static_cast<int>(i));
      mState.tiles.kept = name;
      return;
    }
  }
  mState.tiles.kept.clear();
}

// False means only that the extension is another one. A tile file that cannot be opened still
// returns true, as its error is already in the status line.
bool TarnvikEngine::openTileFile(const std::string& path) {
  std::string extension = std::filesystem::u8path(path).extension().u8string();
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which the bytes of a UTF-8 name can have where char is signed.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".mbtiles") return false;
  std::string error;
  // Opened here to test the file and read its metadata. The handle closes on return, and the
  // source carries just the path.
  const std::unique_ptr<MbTiles> file = MbTiles::open(path, error);
  if (!file) {
    setStatus(_("Cannot show the tile file: ") + error);
    return true;
  }
  TileSource source;
  source.name = std::filesystem::u8path(path).filename().u8string();
  source.mbtiles = path;
  source.attribution = file->attribution().empty() ? file->name() : file->attribution();
  source.minZoom = file->minZoom();
  source.maxZoom = file->maxZoom();
  // The path identifies a tile file: opening the same one again replaces its entry at the old
  // index, so the selector gets no second item.
  int index = -1;
  for (size_t i = 0; i < mState.tiles.sources.size(); ++i) {
    if (mState.tiles.sources[i].mbtiles == path) index = static_cast<int>(i);
  }
  if (index < 0) {
    mState.tiles.sources.push_back(source);
    index = static_cast<int>(mState.tiles.sources.size()) - 1;
  } else {
    mState.tiles.sources[static_cast<size_t>(index)] = source;
  }
  // `kept` is not touched here, unlike in chooseBackground().
  chooseTileSource(index);
  mState.options.showMap = true;
  if (mState.controls.showMap) {
    mState.controls.showMap->mPressed = true;
    mState.controls.showMap->invalidate();
  }
  setStatus(source.name + "  |  " + _("tile map"));
  return true;
}

// The caller owns the returned surface and must destroy it. Each failure returns null after
// freeing what was made up to that point.
cairo_surface_t* TarnvikEngine::decodeTileWithSdlImage(const std::string& bytes) {
  // The size is tested because SDL_RWFromConstMem takes an int, and a larger size would not
  // survive the cast.
  if (!checkTile(bytes).ok() || bytes.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  // The 1 makes SDL_image close `rw`, also when loading fails, so it must not be closed again
  // here.
  SDL_Surface* loaded = IMG_Load_RW(rw, 1);
  if (!loaded) return nullptr;
  // Whatever the image's own format, the loop below then reads 32-bit pixels with alpha in the top
  // byte, the layout CAIRO_FORMAT_ARGB32 has too.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) return nullptr;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, argb->w, argb->h);
  // cairo reports failure by a surface in an error state and not by null, so the status has to be
  // asked, and that surface is destroyed as well.
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    SDL_FreeSurface(argb);
    cairo_surface_destroy(image);
    return nullptr;
  }
  // cairo requires a flush before its pixels are written directly, and mark_dirty afterwards so
  // that it takes up the change.
  cairo_surface_flush(image);
  unsigned char* to = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  SDL_LockSurface(argb);
  for (int y = 0; y < argb->h; ++y) {
    // The pitch and the stride are bytes per row, may include padding and may differ, so each
    // row's start is computed on both sides.
    const auto* from = reinterpret_cast<const Uint32*>(static_cast<const unsigned char*>(argb->pixels) +
                                                       static_cast<size_t>(y) * argb->pitch);
    auto* row = reinterpret_cast<uint32_t*>(to + static_cast<size_t>(y) * stride);
    for (int x = 0; x < argb->w; ++x) {
      // cairo's pixels carry their colour premultiplied by alpha.
      const Uint32 p = from[x];
      const uint32_t a = p >> 24;
      // Adding 127 rounds to the nearest value: c = 200 with a = 128 gives 25727 / 255 = 100.
      // Alpha 255 leaves the colour as it is, and alpha 0 makes it 0.
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre((p >> 16) & 255) << 16) | (pre((p >> 8) & 255) << 8) | pre(p & 255);
    }
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  cairo_surface_mark_dirty(image);
  return image;
}
