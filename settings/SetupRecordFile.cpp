#include "settings/SetupRecordFile.h"

#include "app/core/MeasurementSession.h"

namespace sv {

bool SaveSetupRecord(MeasurementSession& session, OperatorNotices& notices) {
  return session.SaveSetupRecord(&notices);
}

}  // namespace sv
