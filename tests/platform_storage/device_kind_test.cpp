// A kind of device is one DeviceKind and one line in the device table: a
// stub kind registered here is opened, read, listed and refused changes by
// both file services' ordinary calls, with nothing else touched.
#include <cstring>
#include <string>

#include "console_fixture.h"
#include "platform/fileio.h"
#include "platform/host/files/device_kind.h"
#include "platform/host/files/storage_nodes.h"

using namespace storage;

namespace {

constexpr char kGreeting[] = "hello from the stub";

int openStub(Node& node, int flags, OpenFile& out) {
  if ((flags & 3) != kFioRead) return kFioErrReadOnly;
  if (node.pcPath != "greeting") return kFioErrNotFound;
  out.node = node;
  out.flags = flags;
  return 0;
}

int readStub(OpenFile& f, void* buffer, int size) {
  const int64_t left = (int64_t)sizeof kGreeting - 1 - f.pos;
  const int n = (int)std::min<int64_t>(size, left);
  if (n <= 0) return 0;
  std::memcpy(buffer, kGreeting + f.pos, (size_t)n);
  f.pos += n;
  return n;
}

int listStub(Node&, std::vector<DirItem>& items) {
  DirItem d;
  d.name = "greeting";
  d.size = sizeof kGreeting - 1;
  items.push_back(d);
  return 0;
}

const DeviceKind kStubKind{
    .name = "stub",
    .open = openStub,
    .read = readStub,
    .list = listStub,
};

int resolveStub(Node& node, std::string_view rel) {
  node.kind = &kStubKind;
  node.readOnly = true;
  node.pcPath = std::string(rel.substr(rel.find_first_not_of('/') == std::string_view::npos
                                           ? rel.size()
                                           : rel.find_first_not_of('/')));
  return 0;
}

struct StubDevice : ConsoleFolder {};

TEST_F(StubDevice, TheServicesCallThroughItsKind) {
  boot();
  registerDevice("stub0:", false, resolveStub);

  const int fd = fioOpen("stub0:/greeting", kFioRead);
  ASSERT_GE(fd, 0);
  char buffer[64] = {};
  EXPECT_EQ(fioRead(fd, buffer, sizeof buffer), (int)sizeof kGreeting - 1);
  EXPECT_STREQ(buffer, kGreeting);
  // What the kind leaves out answers as such a device does.
  EXPECT_EQ(fioLseek(fd, 0, kFioSeekSet), kFioErrBadDescriptor);
  EXPECT_EQ(fioWrite(fd, "x", 1), kFioErrBadDescriptor);
  EXPECT_EQ(fioClose(fd), 0);

  EXPECT_EQ(fioOpen("stub0:/other", kFioRead), kFioErrNotFound);
  EXPECT_EQ(fioOpen("stub0:/greeting", kFioWrite), kFioErrReadOnly);
  EXPECT_EQ(fioRemove("stub0:/greeting"), kFioErrReadOnly);

  const int dir = fioDopen("stub0:/");
  ASSERT_GE(dir, 0);
  FioDirent record{};
  ASSERT_EQ(fioDread(dir, &record), 1);
  EXPECT_STREQ(record.name, "greeting");
  EXPECT_EQ(record.stat.size, sizeof kGreeting - 1);
  EXPECT_EQ(fioDread(dir, &record), 0);
  EXPECT_EQ(fioDclose(dir), 0);

  // A basic-service device is not the extended service's.
  Node node;
  EXPECT_EQ(resolveNode("stub0:/greeting", true, node), kFioErrNoDevice);
}

}  // namespace
