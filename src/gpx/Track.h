// SPDX-License-Identifier: GPL-3.0-or-later
// A track of a GPX document: a GPX track (all its segments), a route, or a
// single waypoint. Owns its points, which it keeps in place one after the
// other (no allocation of its own per point); a point's address stays valid
// as long as the track lives.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "gpx/Sensor.h"
#include "gpx/WayPoint.h"

// What a track of the document was in the file.
enum class TrackKind {
  Track,     // a <trk>, all its segments
  Route,     // a <rte>
  Waypoint,  // one <wpt>, as a track of one point named "WP: " + its name
};

class Track {
 public:
  Track() = default;
  virtual ~Track();
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;

  // Stores `name` without leading and trailing white space.
  void setTrackName(const std::string& name);
  const std::string& getTrackName() const { return mTrackName; }

  TrackKind kind() const { return mKind; }
  void setKind(TrackKind kind) { mKind = kind; }

  // Stores the trimmed text as a 32-bit decimal number; 0 when the text is not
  // entirely such a number.
  void setTrackNumber(const std::string& text);
  int32_t getTrackNumber() const { return mTrackNumber; }
  // True once setTrackNumber was given a number (a track without <number>, or
  // with one that is no number, has none).
  bool hasTrackNumber() const { return mHasTrackNumber; }

  // The point at `index`, or null (with "Invalid track index" in the debug log)
  // when the index is negative or not below the point count.
  WayPoint* getWayPoint(long index) const;
  size_t getWayPointCount() const { return mWayPoints.size(); }
  // Appends `point` and takes ownership of it (its fields move into the
  // track's store and `point` is deleted).
  void addWayPoint(WayPoint* point);
  // Appends a default point and returns it to be filled in.
  WayPoint& appendWayPoint();

  // Segments: the points form one list, and the points added after
  // beginSegment() start a new segment (a GPX trkseg) when points came
  // before. Nothing joins two segments: no distance, speed or line runs from
  // the last point of one to the first point of the next. A track built
  // without beginSegment() is one segment.
  void beginSegment() { mSegmentPending = true; }
  // The number of segments that hold points (0 for an empty track).
  size_t getSegmentCount() const;
  // The index of the first point of segment `segment` (0 for the first).
  size_t getSegmentStart(size_t segment) const;
  // True when point `index` follows point index - 1 in the same segment.
  bool continuesSegment(size_t index) const;

  // Elevations: a point read without an ele element is marked here; its
  // WayPoint elevation stays 0 but means nothing. Points are taken to have an
  // elevation unless marked, and nothing is stored while none is marked.
  void setElevationMissing(size_t index);
  bool hasElevation(size_t index) const;
  // True when some point of the track has an elevation.
  bool hasElevations() const { return mElevationsMissing < mWayPoints.size(); }

  // Heights from the elevation model: point `index` takes `height` in place
  // of the file's, which is kept (with whether it had one) until
  // restoreFileElevations() gives it back. The figures read the model's
  // heights like any other; a writer of the file wants the file's.
  void setModelElevation(size_t index, double height);
  bool isModelElevation(size_t index) const {
    return index < mModelMarks.size() && mModelMarks[index];
  }
  // The number of points whose height is the model's.
  size_t modelElevationCount() const { return mModelCount; }
  // The file's height of point `index` (false when it had none).
  bool getFileElevation(size_t index, double& height) const;
  void restoreFileElevations();

  // Sensor values of the points (heart rate, cadence, power, temperature).
  // Each kind is a side array of the track that exists only once a point has
  // a value of that kind, so points and tracks without sensor data cost
  // nothing; a point without a value of a kind that others have reads as
  // missing.
  void setSensorValue(Sensor sensor, size_t index, float value);
  // True when some point has a value of `sensor`.
  bool hasSensor(Sensor sensor) const { return mSensorCounts[sensorSlot(sensor)] > 0; }
  // The value of point `index`; false (value untouched) when it has none.
  bool getSensorValue(Sensor sensor, size_t index, double& value) const;
  // The number of points with a value of `sensor`.
  size_t getSensorValueCount(Sensor sensor) const { return mSensorCounts[sensorSlot(sensor)]; }
  bool hasHeartRate() const { return hasSensor(Sensor::HeartRate); }
  bool hasCadence() const { return hasSensor(Sensor::Cadence); }
  bool hasPower() const { return hasSensor(Sensor::Power); }
  bool hasTemperature() const { return hasSensor(Sensor::Temperature); }

  // Where the track came from in its file, for a writer that copies what was
  // not edited: the element it was read from (an index into the document's
  // GpxSource, -1 for none), and per point the bytes of its element (length 0
  // for a point that has none, such as one made in code). Nothing is stored
  // while no point has a source.
  void setSourceElement(int element) { mSourceElement = element; }
  int sourceElement() const { return mSourceElement; }
  void setPointSource(size_t index, uint64_t begin, uint32_t length);
  // False (begin and length untouched) when the point has no source bytes.
  bool getPointSource(size_t index, uint64_t& begin, uint32_t& length) const;
  // The points or segments were changed since the track was read (its
  // element is written anew around the points' own bytes), or its name was.
  void setPointsEdited(bool value) { mPointsEdited = value; }
  bool pointsEdited() const { return mPointsEdited; }
  void setNameEdited(bool value) { mNameEdited = value; }
  bool nameEdited() const { return mNameEdited; }

  // Appends a copy of point `index` of `from` with its elevation mark, its
  // sensor values and (when `withSource`) its source bytes.
  void appendPointFrom(const Track& from, size_t index, bool withSource = true);

 private:
  std::string mTrackName;
  TrackKind mKind = TrackKind::Track;
  int32_t mTrackNumber = 0;
  bool mHasTrackNumber = false;
  std::deque<WayPoint> mWayPoints;    // document order
  std::vector<size_t> mSegmentBreaks; // ascending: first point of every segment after the first
  bool mSegmentPending = false;       // the next point added starts a segment
  std::vector<bool> mNoElevation;     // per point once one lacks an elevation
  size_t mElevationsMissing = 0;      // points marked in mNoElevation
  std::vector<bool> mModelMarks;      // per point once one has the model's height
  std::vector<double> mFileHeights;   // the file's heights of those points, NaN for none
  size_t mModelCount = 0;
  // Per kind: one value per point (NaN for none) once a point has one.
  std::array<std::vector<float>, kSensorCount> mSensors;
  std::array<size_t, kSensorCount> mSensorCounts{};
  int mSourceElement = -1;
  std::vector<uint64_t> mSourceBegin;   // per point once one has a source
  std::vector<uint32_t> mSourceLength;  // 0: none
  bool mPointsEdited = false;
  bool mNameEdited = false;
};
