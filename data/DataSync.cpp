/*
 * Guards a record with one shared mutex, while a thread already holding the write lock only counts
 * writerDepth_ up and down.
 */
#include "data/DataSync.h"

namespace sv {

void DataSync::BeginRead() {
  if (HeldByMe()) {
    ++writerDepth_;
    return;
  }
  mutex_.lock_shared();
}

void DataSync::EndRead() {
  if (HeldByMe()) {
    --writerDepth_;
    return;
  }
  mutex_.unlock_shared();
}

void DataSync::BeginWrite() {
  if (HeldByMe()) {
    ++writerDepth_;
    return;
  }
  mutex_.lock();
  writer_.store(std::this_thread::get_id(), std::memory_order_release);
  writerDepth_ = 1;
}

void DataSync::EndWrite() {
  if (--writerDepth_ > 0) return;
  // Cleared before unlocking; afterwards it could erase the next writer's id.
  writer_.store(std::thread::id{}, std::memory_order_release);
  mutex_.unlock();
}

}  // namespace sv
