// A track of a GPX document: a GPX track (all its segments), a route, or a
// single waypoint. Owns its points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class WayPoint;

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
  // Appends `point` and takes ownership of it.
  void addWayPoint(WayPoint* point);

 private:
  std::string mTrackName;
  int32_t mTrackNumber = 0;
  std::vector<WayPoint*> mWayPoints;  // owned, document order
};
