#pragma once

#include "app/core/DisplayModel.h"
#include "remote/TWebDisplayFeed.h"

namespace sv {

// Fills the web server's field table from the display model, so that the
// browsers see what the window shows: slots 0-3 are the four fields (text,
// colour class, caption), slot 7 mirrors the field that shows the
// short-term Leq (display value ID 1), slots 4-6 stay empty. The change
// counters move as the browsers expect them to: a slot's value counter when
// its text changes (for slots 0 and 1 also its caption or status), its
// caption counter when its caption changes. Used on one thread.
class WebFieldAdapter {
 public:
  // Takes the fields as the model holds them after its last update.
  void Apply(const DisplayModel& model);
  const TWebFieldTable& Table() const { return table_; }
  // Copies the field table into the server's feed.
  void PublishTo(TWebDisplayFeed& feed) const;

 private:
  void SetSlot(int slot, const std::string& text, int colorClass, const std::string& caption);

  TWebFieldTable table_;
};

}  // namespace sv
