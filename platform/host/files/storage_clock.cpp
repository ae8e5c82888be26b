// The console's clock as the storage devices stamp it: Unix seconds, and the
// card's time stamp (Japan time; the folder card's fields read as UTC).
#include <ctime>

#include "platform/host/files/storage_nodes.h"
#include "platform/host/system/console.h"

namespace storage {

int64_t nowUnix() { return hostWallClockUnix(); }

CardDateTime cardTimeFromStored(int64_t stored) {
  time_t t = (time_t)stored;
  std::tm tm{};
  CardDateTime c{};
  if (!gmtime_r(&t, &tm)) return c;
  c.sec = (uint8_t)tm.tm_sec;
  c.min = (uint8_t)tm.tm_min;
  c.hour = (uint8_t)tm.tm_hour;
  c.day = (uint8_t)tm.tm_mday;
  c.month = (uint8_t)(tm.tm_mon + 1);
  c.year = (uint16_t)(tm.tm_year + 1900);
  return c;
}

int64_t storedFromCardTime(const CardDateTime& c) {
  std::tm tm{};
  tm.tm_sec = c.sec;
  tm.tm_min = c.min;
  tm.tm_hour = c.hour;
  tm.tm_mday = c.day;
  tm.tm_mon = c.month - 1;
  tm.tm_year = c.year - 1900;
  return (int64_t)timegm(&tm);
}

bool validCardTime(const CardDateTime& c) {
  return c.sec < 60 && c.min < 60 && c.hour < 24 && c.day >= 1 && c.day <= 31 && c.month >= 1 &&
         c.month <= 12 && c.year >= 1970 && c.year <= 2999;
}

// The console shows its clock in Japan time (UTC+9).
CardDateTime japanTime(int64_t unixSeconds) { return cardTimeFromStored(unixSeconds + 9 * 3600); }

}  // namespace storage
