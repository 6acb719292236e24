/*
 * Turns the display model's fields into table entries with change counters. Apply compares each
 * new text, caption and status with what the table already holds, so repeating it with an
 * unchanged model moves no counter. Slot 7 is filled after the loop, from the entry just written,
 * and PublishTo then hands the whole table over.
 */
#include "app/core/WebFieldAdapter.h"

namespace sv {

void WebFieldAdapter::Apply(const DisplayModel& model) {
  int shortTermSlot = -1;
  for (int slot = 0; slot < DisplayModel::kFields; ++slot) {
    const DisplayField f = model.Field(slot);
    SetSlot(slot, f.text, f.colorClass, model.Caption(slot));
    // The first matching field wins when several show this value. With no match, slot 7 keeps its
    // previous content.
    if (model.Value(slot).id == 1 && shortTermSlot < 0) shortTermSlot = slot;
  }
  // Slot 7 follows whichever field shows the short-term Leq.
  if (shortTermSlot >= 0) {
    if (table_.aFeldWert[7] != table_.aFeldWert[shortTermSlot]) {
      table_.aFeldWert[7] = table_.aFeldWert[shortTermSlot];
      table_.aStatusColor[7] = table_.aStatusColor[shortTermSlot];
      ++table_.aStatusWert[7];
    }
    if (table_.aFeldLabel[7] != table_.aFeldLabel[shortTermSlot]) {
      table_.aFeldLabel[7] = table_.aFeldLabel[shortTermSlot];
      ++table_.aStatusLabel[7];
    }
  }
}

void WebFieldAdapter::SetSlot(int slot, const std::string& text, int colorClass,
                              const std::string& caption) {
  // A field without a value has no status.
  const int status = text.empty() ? 0 : colorClass;
  const bool textChanged = table_.aFeldWert[slot] != text;
  const bool captionChanged = table_.aFeldLabel[slot] != caption;
  const bool statusChanged = table_.aStatusColor[slot] != status;
  // The comparisons must be taken before the assignments below. A text and a caption changing
  // together still raise the value counter by just one.
  if (textChanged || (slot <= 1 && (captionChanged || statusChanged))) ++table_.aStatusWert[slot];
  if (captionChanged) ++table_.aStatusLabel[slot];
  table_.aFeldWert[slot] = text;
  table_.aFeldLabel[slot] = caption;
  table_.aStatusColor[slot] = status;
}

void WebFieldAdapter::PublishTo(TWebDisplayFeed& feed) const {
  // The table is copied inside a single Update call, so the fields go over together.
  feed.Update([this](TWebDisplayState& s) { s.fields = table_; });
}

}  // namespace sv
