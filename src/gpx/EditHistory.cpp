// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpx/EditHistory.h"

#include "gpx/Gpx.h"

// mOriginal is declared before mCurrent and so copies the pointer before it is moved from.
EditHistory::EditHistory(std::shared_ptr<const Gpx> original)
    : mOriginal(original), mCurrent(std::move(original)) {}

bool EditHistory::apply(const TrackEdit& edit, Translator tr, PluralTranslator ntr) {
  if (!mCurrent) return false;
  std::unique_ptr<Gpx> next = applyTrackEdit(*mCurrent, edit);
  if (!next) return false;
  // Named from the document before the edit, so this must come before mCurrent is replaced.
  std::string name = trackEditName(*mCurrent, edit, tr, ntr);
  // With 20 steps of which 15 are done, steps 16 to 20 go, and so does the copy made after 16.
  mSteps.resize(mDone);
  while (!mCopies.empty() && mCopies.back().first > mDone) mCopies.pop_back();
  if (mSaved > static_cast<long>(mDone)) mSaved = -1;  // that state cannot come back
  mSteps.push_back({edit, std::move(name)});
  ++mDone;
  mCurrent = std::move(next);
  if (mDone % kCopyEvery == 0) mCopies.emplace_back(mDone, mCurrent);
  return true;
}

std::string EditHistory::undo() {
  if (!canUndo()) return {};
  const std::string name = mSteps[mDone - 1].name;
  rebuild(mDone - 1);
  return name;
}

std::string EditHistory::redo() {
  if (!canRedo()) return {};
  const Step& step = mSteps[mDone];
  std::unique_ptr<Gpx> next = applyTrackEdit(*mCurrent, step.edit);
  if (!next) return {};
  // No copy is added: undo leaves the copies in place, so the one apply made here still exists.
  ++mDone;
  mCurrent = std::move(next);
  return step.name;
}

// Undoing the 40th edit starts from the copy after 32 and repeats 7 edits; undoing the 33rd takes
// that copy as it is.
void EditHistory::rebuild(size_t done) {
  size_t from = 0;
  std::shared_ptr<const Gpx> document = mOriginal;
  for (const auto& copy : mCopies) {
    if (copy.first > done) break;
    from = copy.first;
    document = copy.second;
  }
  for (size_t i = from; i < done; ++i) {
    std::unique_ptr<Gpx> next = applyTrackEdit(*document, mSteps[i].edit);
    // Each edit applied once to the same document, so it applies again.
    if (next) document = std::move(next);
  }
  mDone = done;
  mCurrent = std::move(document);
}
