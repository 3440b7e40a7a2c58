// SPDX-License-Identifier: GPL-3.0-or-later
// One GPX document: its header facts and its tracks (tracks, then routes, then
// one single-point track per waypoint). Owns its tracks.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Track;
struct GpxSource;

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
  // The index of the first track that has points, 0 when none has (device
  // exports often begin with an empty track).
  size_t firstTrackWithPoints() const;

  void setCreator(const std::string& value) { mCreator = value; }
  const std::string& getCreator() const { return mCreator; }
  void setVersion(const std::string& value) { mVersion = value; }
  const std::string& getVersion() const { return mVersion; }

  // The text ended before its gpx element did (a file cut off): the tracks
  // hold what came before the cut.
  void setEndsEarly(bool value) { mEndsEarly = value; }
  bool endsEarly() const { return mEndsEarly; }
  // Where the tracks lie in the bytes read (GpxSource.h), null when the
  // document is to be written from its model. Documents made from this one
  // by an edit share it.
  void setSource(std::shared_ptr<const GpxSource> source) { mSource = std::move(source); }
  const std::shared_ptr<const GpxSource>& source() const { return mSource; }
  // Takes this document's header: creator, version, bounds, end flag, source.
  void copyHeaderFrom(const Gpx& other);
  // The points of all tracks, routes and waypoints.
  size_t getPointCount() const;

  // The bounds the document declares in <bounds>; each is 0 and not declared
  // until it is set.
  void setMinLatitude(double value) { setBound(kMinLatitude, mMinLatitude, value); }
  double getMinLatitude() const { return mMinLatitude; }
  bool hasMinLatitude() const { return mDeclared & kMinLatitude; }
  void setMinLongitude(double value) { setBound(kMinLongitude, mMinLongitude, value); }
  double getMinLongitude() const { return mMinLongitude; }
  bool hasMinLongitude() const { return mDeclared & kMinLongitude; }
  void setMaxLatitude(double value) { setBound(kMaxLatitude, mMaxLatitude, value); }
  double getMaxLatitude() const { return mMaxLatitude; }
  bool hasMaxLatitude() const { return mDeclared & kMaxLatitude; }
  void setMaxLongitude(double value) { setBound(kMaxLongitude, mMaxLongitude, value); }
  double getMaxLongitude() const { return mMaxLongitude; }
  bool hasMaxLongitude() const { return mDeclared & kMaxLongitude; }

 private:
  std::string mCreator;
  std::string mVersion;
  double mMinLatitude = 0;   // bounds declared by the document, degrees
  double mMinLongitude = 0;
  double mMaxLatitude = 0;
  double mMaxLongitude = 0;
  enum : unsigned { kMinLatitude = 1, kMinLongitude = 2, kMaxLatitude = 4, kMaxLongitude = 8 };
  unsigned mDeclared = 0;    // the bounds that were set
  void setBound(unsigned bound, double& field, double value) {
    field = value;
    mDeclared |= bound;
  }
  bool mEndsEarly = false;
  std::shared_ptr<const GpxSource> mSource;
  std::vector<Track*> mTracks;  // owned, in the order added
};
