// A track of a GPX document: a GPX track (all its segments), a route, or a
// single waypoint. Owns its points, which it keeps in place one after the
// other (no allocation of its own per point); a point's address stays valid
// as long as the track lives.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "gpx/WayPoint.h"

class Track {
 public:
  Track() = default;
  virtual ~Track();
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;

  // Stores `name` without leading and trailing white space.
  void setTrackName(const std::string& name);
  const std::string& getTrackName() const { return mTrackName; }

  // Stores the trimmed text as a 32-bit decimal number; 0 when the text is not
  // entirely such a number.
  void setTrackNumber(const std::string& text);
  int32_t getTrackNumber() const { return mTrackNumber; }

  // The point at `index`, or null (with "Invalid track index" in the debug log)
  // when the index is negative or not below the point count.
  WayPoint* getWayPoint(long index) const;
  size_t getWayPointCount() const { return mWayPoints.size(); }
  // Appends `point` and takes ownership of it (its fields move into the
  // track's store and `point` is deleted).
  void addWayPoint(WayPoint* point);
  // Appends a default point and returns it to be filled in.
  WayPoint& appendWayPoint() { return mWayPoints.emplace_back(); }

 private:
  std::string mTrackName;
  int32_t mTrackNumber = 0;
  std::deque<WayPoint> mWayPoints;  // document order
};
