// One GPX document: its header facts and its tracks (tracks, then routes, then
// one single-point track per waypoint). Owns its tracks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Track;

class Gpx {
 public:
  Gpx() = default;
  virtual ~Gpx();
  Gpx(const Gpx&) = delete;
  Gpx& operator=(const Gpx&) = delete;

  // Appends `track` and takes ownership of it.
  void addTrack(Track* track);
  // The track at `index`, or null when the index is out of range (silently).
  Track* getTrack(long index) const;
  size_t getTrackCount() const { return mTracks.size(); }

  void setCreator(const std::string& value) { mCreator = value; }
  const std::string& getCreator() const { return mCreator; }
  void setVersion(const std::string& value) { mVersion = value; }
  const std::string& getVersion() const { return mVersion; }

  // The text ended before its gpx element did (a file cut off): the tracks
  // hold what came before the cut.
  void setEndsEarly(bool value) { mEndsEarly = value; }
  bool endsEarly() const { return mEndsEarly; }
  // The points of all tracks, routes and waypoints.
  size_t getPointCount() const;

  void setMinLatitude(double value) { mMinLatitude = value; }
  double getMinLatitude() const { return mMinLatitude; }
  void setMinLongitude(double value) { mMinLongitude = value; }
  double getMinLongitude() const { return mMinLongitude; }
  void setMaxLatitude(double value) { mMaxLatitude = value; }
  double getMaxLatitude() const { return mMaxLatitude; }
  void setMaxLongitude(double value) { mMaxLongitude = value; }
  double getMaxLongitude() const { return mMaxLongitude; }

 private:
  std::string mCreator;
  std::string mVersion;
  double mMinLatitude = 0;   // bounds declared by the document, degrees
  double mMinLongitude = 0;
  double mMaxLatitude = 0;
  double mMaxLongitude = 0;
  bool mEndsEarly = false;
  std::vector<Track*> mTracks;  // owned, in the order added
};
