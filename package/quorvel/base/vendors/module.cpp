// module.cpp — entry of quorvel.base._Corvane, the vendor master drivers; binds it in load order.
#include "vendors/ifm/ifm.hpp"
#include "vendors/init.hpp"
#include "vendors/iq2/iq2.hpp"
#include "vendors/rest/rest.hpp"
#include "vendors/rir/rir.hpp"
#include "vendors/turck/turck.hpp"
#include "vendors/vivod/vivod.hpp"

QV_MODULE(_Corvane, m) {
  qv::ModuleInit init(m);
  m.doc() =
      "Vendor master drivers of the IO-Link master library: the RIR (UDP and USB), Balluff, IO-Link JSON "
      "REST, ifm (HTTP and USB), Turck, IQ2 (TCP and USB) and vi-Vod (UDP and Bluetooth LE) families with"
      " their base, master and device drivers, the driver list and the global statistics.";
  vend::initImports(m);
  // The vendor classes, in the module's class order (the families interleave).
  vend::rir::makeRirMasterDriver();
  vend::rir::makeRirCommDriver();
  vend::rir::makeRirIpCommDriver();
  vend::rir::makeRirIpBaseDriver();
  vend::rir::makeRirIpMasterDriver();
  vend::rir::makeBalluffMasterDriver();
  vend::rir::makeRirIp();
  vend::rest::makeRestCommDriver();
  vend::rest::makeRestBaseDriver();
  vend::rest::makeRestIpCommDriver();
  vend::rest::makeRestIpBaseDriver();
  vend::rest::makeRestMasterDriver();
  vend::rest::makeRestIpMasterDriver();
  vend::rest::makeRestIp();
  vend::ifm::makeIfmCommDriver();
  vend::ifm::makeIfmBaseDriver();
  vend::ifm::makeIfmIpCommDriver();
  vend::ifm::makeIfmIpBaseDriver();
  vend::ifm::makeIfmMasterDriver();
  vend::ifm::makeIfmIpMasterDriver();
  vend::ifm::makeIfmIp();
  vend::rir::makeRirUsbSerialBaseDriver();
  vend::rir::makeRirUsbCommDriver();
  vend::rir::makeRirUsbSerialMasterDriver();
  vend::rir::makeRirUsbSerial();
  vend::ifm::makeIfmUsbSerialBaseDriver();
  vend::ifm::makeIfmUsbCommDriver();
  vend::ifm::makeIfmUsbSerialMasterDriver();
  vend::ifm::makeIfmUsbSerial();
  vend::turck::makeTurckIpBaseDriver();
  vend::turck::makeTurckIpMasterDriver();
  vend::turck::makeTurckIp();
  vend::iq2::makeIq2CommDriver();
  vend::iq2::makeIq2BaseDriver();
  vend::iq2::makeIq2IpCommDriver();
  vend::iq2::makeIq2IpBaseDriver();
  vend::iq2::makeIq2MasterDriver();
  vend::iq2::makeIq2IpMasterDriver();
  vend::iq2::makeIq2Ip();
  vend::iq2::makeIq2UsbSerialBaseDriver();
  vend::iq2::makeIq2UsbCommDriver();
  vend::iq2::makeIq2UsbSerialMasterDriver();
  vend::iq2::makeIq2UsbSerial();
  vend::vivod::makeViVodBaseDriver();
  vend::vivod::makeViVodIpCommDriver();
  vend::vivod::makeViVodIpBaseDriver();
  vend::vivod::makeViVodMasterDriver();
  vend::vivod::makeViVodIpMasterDriver();
  vend::vivod::makeViVodIp();
  vend::vivod::makeViVodBleBaseDriver();
  vend::vivod::makeViVodBleMasterDriver();
  vend::vivod::makeViVodBle();
  vend::initDriverList(m);
  // Last: the Turck event table takes the RIR event texts.
  vend::turck::mergeRirEventTexts();
}
