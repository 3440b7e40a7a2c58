// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/Track.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "gpx/WayPoint.h"
#include "holmark.h"

namespace {

// Keeps a track's points in a deque and the optional facts about them in side arrays by point
// index: missing elevations, heights from the model, sensor values and source bytes. Those arrays
// grow when a value first needs them and may be shorter than the point list, so a read past the
// end of one gives its default. New points go through appendWayPoint, which also records the
// segment breaks. appendPointFrom uses the same setters to carry a point and its side values into
// another track.
std::string trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

Track::~Track() = default;

void Track::setTrackName(const std::string& name) { mTrackName = trimmed(name); }

// The old number is dropped first, so text that fails leaves the track without one: " 42 " gives
// 42, while "12a" and "" give none.
void Track::setTrackNumber(const std::string& text) {
  const std::string number = trimmed(text);
  mTrackNumber = 0;
  mHasTrackNumber = false;
  if (number.empty()) return;
  // strtol sets errno on overflow but does not clear it on success, so an ERANGE left from earlier
  // would reject a good number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(number.c_str(), &end, 10);
  if (end == number.c_str() || *end != '\0' || errno == ERANGE) return;
  // Where long has 64 bits, 3000000000 passes strtol but does not fit the 32-bit field.
  if (value < INT32_MIN || value > INT32_MAX) return;
  mTrackNumber = static_cast<int32_t>(value);
  mHasTrackNumber = true;
}

WayPoint* Track::getWayPoint(long index) const {
  // The cast turns a negative index into a huge one (-1 becomes ULONG_MAX), so one comparison
  // rejects both ends.
  if (static_cast<unsigned long>(index) >= mWayPoints.size()) {
    HM_ERROR("Invalid track index");
    return nullptr;
  }
  return const_cast<WayPoint*>(&mWayPoints[static_cast<size_t>(index)]);
}

void Track::addWayPoint(WayPoint* point) {
  if (!point) return;
  appendWayPoint().take(*point);
  delete point;
}

WayPoint& Track::appendWayPoint() {
  // A break is stored only once a point follows, so beginSegment called twice, or before the first
  // point, makes no empty segment. The size before the append is the new point's index, which
  // keeps the breaks ascending, as the binary search in continuesSegment needs.
  if (mSegmentPending && !mWayPoints.empty()) mSegmentBreaks.push_back(mWayPoints.size());
  mSegmentPending = false;
  return mWayPoints.emplace_back();
}

size_t Track::getSegmentCount() const {
  return mWayPoints.empty() ? 0 : mSegmentBreaks.size() + 1;
}

size_t Track::getSegmentStart(size_t segment) const {
  if (segment == 0 || mSegmentBreaks.empty()) return 0;
  // With breaks {3, 7}, segment 1 starts at 3 and segment 2 at 7; a higher segment number is
  // clamped to the last one.
  return mSegmentBreaks[std::min(segment, mSegmentBreaks.size()) - 1];
}

bool Track::continuesSegment(size_t index) const {
  if (index == 0 || index >= mWayPoints.size()) return false;
  return !std::binary_search(mSegmentBreaks.begin(), mSegmentBreaks.end(), index);
}

void Track::setElevationMissing(size_t index) {
  if (mNoElevation.size() <= index) mNoElevation.resize(std::max(index + 1, mWayPoints.size()));
  // A point marked twice must count once, because hasElevations compares this count with the
  // number of points.
  if (mNoElevation[index]) return;
  mNoElevation[index] = true;
  ++mElevationsMissing;
}

bool Track::hasElevation(size_t index) const {
  return index >= mNoElevation.size() || !mNoElevation[index];
}

void Track::setModelElevation(size_t index, double height) {
  WayPoint* point = getWayPoint(static_cast<long>(index));
  if (!point) return;
  // Only the first model height of a point saves the file's state. Saving again on a second call
  // would record the earlier model height as the file's own.
  if (!isModelElevation(index)) {
    if (mModelMarks.size() <= index) {
      mModelMarks.resize(mWayPoints.size());
      mFileHeights.resize(mWayPoints.size(), NAN);
    }
    mModelMarks[index] = true;
    mFileHeights[index] = hasElevation(index) ? point->getElevation() : double(NAN);
    ++mModelCount;
  }
  // The point has a height now, so its missing mark goes. This has to follow the saving above,
  // which reads the mark to decide between the file's height and NaN.
  if (!hasElevation(index)) {
    mNoElevation[index] = false;
    --mElevationsMissing;
  }
  point->setElevation(height);
}

bool Track::getFileElevation(size_t index, double& height) const {
  if (isModelElevation(index)) {
    if (std::isnan(mFileHeights[index])) return false;
    height = mFileHeights[index];
    return true;
  }
  if (!hasElevation(index)) return false;
  height = mWayPoints[index].getElevation();
  return true;
}

void Track::restoreFileElevations() {
  for (size_t i = 0; i < mModelMarks.size(); ++i) {
    if (!mModelMarks[i]) continue;
    // NaN stands for a point that had no elevation: the mark comes back, and with it the count
    // that setModelElevation lowered.
    if (std::isnan(mFileHeights[i])) {
      mWayPoints[i].setElevation(0);
      setElevationMissing(i);
    } else {
      mWayPoints[i].setElevation(mFileHeights[i]);
    }
  }
  mModelMarks.clear();
  mFileHeights.clear();
  mModelCount = 0;
}

void Track::setSensorValue(Sensor sensor, size_t index, float value) {
  std::vector<float>& values = mSensors[sensorSlot(sensor)];
  if (values.size() <= index) {
    // Room for every point so far at once; beyond that the usual doubling,
    // so that a value per point as the points are read stays linear.
    if (values.capacity() <= index)
      values.reserve(std::max({index + 1, mWayPoints.size(), 2 * values.capacity()}));
    values.resize(index + 1, NAN);
  }
  const bool had = !std::isnan(values[index]);
  const bool has = !std::isnan(value);
  values[index] = value;
  // Adds 1 for a new value, 0 for a replaced one and takes 1 away when NaN clears a value;
  // unsigned wrap-around makes the subtraction come out right.
  mSensorCounts[sensorSlot(sensor)] += static_cast<size_t>(has) - static_cast<size_t>(had);
}

bool Track::getSensorValue(Sensor sensor, size_t index, double& value) const {
  const std::vector<float>& values = mSensors[sensorSlot(sensor)];
  if (index >= values.size() || std::isnan(values[index])) return false;
  value = values[index];
  return true;
}

void Track::setPointSource(size_t index, uint64_t begin, uint32_t length) {
  if (index == mSourceBegin.size() && length > 0 && index + 1 < mSourceBegin.capacity()) {
    // The usual case, the points read in order.
    mSourceBegin.push_back(begin);
    mSourceLength.push_back(length);
    return;
  }
  if (mSourceBegin.size() <= index) {
    // A point past the end of the arrays already reads as having no source, so a length of 0 needs
    // no storage.
    if (length == 0) return;
    if (mSourceBegin.capacity() <= index) {
      const size_t room = std::max({index + 1, mWayPoints.size(), 2 * mSourceBegin.capacity()});
      mSourceBegin.reserve(room);
      mSourceLength.reserve(room);
    }
    mSourceBegin.resize(index + 1, 0);
    mSourceLength.resize(index + 1, 0);
  }
  mSourceBegin[index] = begin;
  mSourceLength[index] = length;
}

bool Track::getPointSource(size_t index, uint64_t& begin, uint32_t& length) const {
  if (index >= mSourceLength.size() || mSourceLength[index] == 0) return false;
  begin = mSourceBegin[index];
  length = mSourceLength[index];
  return true;
}

void Track::appendPointFrom(const Track& from, size_t index, bool withSource) {
  // Taken before the append, this is the index the new point will have, under which all its side
  // values are stored.
  const size_t to = mWayPoints.size();
  appendWayPoint().copyFrom(from.mWayPoints[index]);
  if (!from.hasElevation(index)) setElevationMissing(to);
  // A height from the elevation model stays one, with the file's own beside it.
  if (from.isModelElevation(index)) {
    if (mModelMarks.size() <= to) {
      mModelMarks.resize(mWayPoints.size());
      mFileHeights.resize(mWayPoints.size(), NAN);
    }
    mModelMarks[to] = true;
    mFileHeights[to] = from.mFileHeights[index];
    ++mModelCount;
  }
  for (size_t slot = 0; slot < kSensorCount; ++slot) {
    const std::vector<float>& values = from.mSensors[slot];
    if (index < values.size() && !std::isnan(values[index]))
      setSensorValue(kSensors[slot], to, values[index]);
  }
  uint64_t begin = 0;
  uint32_t length = 0;
  if (withSource && from.getPointSource(index, begin, length)) setPointSource(to, begin, length);
}
