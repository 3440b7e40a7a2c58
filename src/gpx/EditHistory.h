// SPDX-License-Identifier: GPL-3.0-or-later
// The edits of one open document, to undo and redo without limit. The
// history keeps the document as it was read, the edits (small records, not
// documents), the current document and a copy every few edits: undoing goes
// back to the nearest copy and does the edits from there again, so that many
// edits of a big track cost neither a copy each nor a replay of them all.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gpx/TrackEdit.h"

class Gpx;

class EditHistory {
 public:
  explicit EditHistory(std::shared_ptr<const Gpx> original = nullptr);

  // The document with the edits done so far.
  const std::shared_ptr<const Gpx>& current() const { return mCurrent; }
  const std::shared_ptr<const Gpx>& original() const { return mOriginal; }

  // Does `edit` on the current document (the edits undone are dropped);
  // false, with nothing changed, when the edit does not apply.
  bool apply(const TrackEdit& edit, Translator tr = untranslated,
             PluralTranslator ntr = untranslatedPlural);
  bool canUndo() const { return mDone > 0; }
  bool canRedo() const { return mDone < mSteps.size(); }
  // Undoes the last edit done, or redoes the last one undone; the edit's
  // name (as apply gave it), empty when there was none.
  std::string undo();
  std::string redo();
  // The edits done.
  size_t doneCount() const { return mDone; }
  const TrackEdit& doneEdit(size_t index) const { return mSteps[index].edit; }
  const std::string& doneName(size_t index) const { return mSteps[index].name; }

  // The current document is what the file holds (it was just saved).
  void markSaved() { mSaved = static_cast<long>(mDone); }
  // The current document differs from what the file holds.
  bool modified() const { return mSaved != static_cast<long>(mDone); }

  // A copy is kept after this many edits.
  static constexpr size_t kCopyEvery = 16;

 private:
  struct Step {
    TrackEdit edit;
    std::string name;
  };
  // Makes mCurrent the document after the first `done` edits.
  void rebuild(size_t done);

  std::shared_ptr<const Gpx> mOriginal;
  std::shared_ptr<const Gpx> mCurrent;
  std::vector<Step> mSteps;  // those done (mDone of them), then those undone
  size_t mDone = 0;
  long mSaved = 0;  // edits done when the file was last written, -1 when out of reach
  // (edits done, the document after them), ascending; the original is not among them.
  std::vector<std::pair<size_t, std::shared_ptr<const Gpx>>> mCopies;
};
