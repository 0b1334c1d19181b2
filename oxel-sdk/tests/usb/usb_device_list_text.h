// Devices as the kernel's USB device list shows them (debugfs, oldest first), for the tests that
// lay out an attached list: the controller's root hub, a hub, an audio interface, a drive and a
// keyboard.
#pragma once

#include <string>

// Sample blocks in the text form of the kernel's USB device list, which tests join with + into the
// list a scan reads. The root hub's block starts straight with its T: line and so goes first; the
// others open with a line break, which leaves an empty line between joined blocks. Their Lev, Prnt
// and Port numbers form one tree.
inline const std::string kRootHub = R"(T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 1
B:  Alloc=  0/800 us ( 0%), #Int=  1, #Iso=  0
D:  Ver= 2.00 Cls=09(hub  ) Sub=00 Prot=01 MxPS=64 #Cfgs=  1
P:  Vendor=1d6b ProdID=0002 Rev= 6.01
S:  Manufacturer=Linux 6.1.22 ehci_hcd
S:  Product=EHCI Host Controller
S:  SerialNumber=ci_hdrc.0
C:* #Ifs= 1 Cfg#= 1 Atr=e0 MxPwr=  0mA
I:* If#= 0 Alt= 0 #EPs= 1 Cls=09(hub  ) Sub=00 Prot=00 Driver=hub
E:  Ad=81(I) Atr=03(Int.) MxPS=   4 Ivl=256ms
)";

inline const std::string kHub = R"(
T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=480  MxCh= 4
D:  Ver= 2.00 Cls=09(hub  ) Sub=00 Prot=02 MxPS=64 #Cfgs=  1
P:  Vendor=1f00 ProdID=0101 Rev=60.60
S:  Manufacturer=Hubworks
S:  Product=Four Port Hub
C:* #Ifs= 1 Cfg#= 1 Atr=e0 MxPwr=100mA
I:* If#= 0 Alt= 1 #EPs= 1 Cls=09(hub  ) Sub=00 Prot=02 Driver=hub
)";

// The ALSA tests match cards against this vendor and product pair, 1f02:0a03.
inline const std::string kInterface = R"(
T:  Bus=01 Lev=02 Prnt=02 Port=00 Cnt=01 Dev#=  3 Spd=480  MxCh= 0
D:  Ver= 2.00 Cls=ef(misc ) Sub=02 Prot=01 MxPS=64 #Cfgs=  1
P:  Vendor=1f02 ProdID=0a03 Rev= 6.47
S:  Manufacturer=Studio Gear
S:  Product=Duo Interface
S:  SerialNumber=Y7XKQ2Z0
C:* #Ifs= 3 Cfg#= 1 Atr=80 MxPwr=500mA
I:* If#= 0 Alt= 0 #EPs= 0 Cls=01(audio) Sub=01 Prot=20 Driver=snd-usb-audio
I:* If#= 1 Alt= 0 #EPs= 0 Cls=01(audio) Sub=02 Prot=20 Driver=snd-usb-audio
I:* If#= 2 Alt= 0 #EPs= 0 Cls=01(audio) Sub=03 Prot=00 Driver=snd-usb-audio
)";

// The device class on the D: line is 00, so only the interface line's Cls=08 marks this as
// storage.
inline const std::string kDrive = R"(
T:  Bus=01 Lev=02 Prnt=02 Port=01 Cnt=02 Dev#=  4 Spd=480  MxCh= 0
D:  Ver= 2.10 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1
P:  Vendor=1f03 ProdID=0404 Rev= 1.00
S:  Manufacturer=Acme
S:  Product=Pocket Drive
S:  SerialNumber=4C5300012304
C:* #Ifs= 1 Cfg#= 1 Atr=80 MxPwr=224mA
I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage
)";

// There is no SerialNumber line, so its record has an empty serial. Two HID interfaces still make
// one device.
inline const std::string kKeyboard = R"(
T:  Bus=01 Lev=02 Prnt=02 Port=02 Cnt=03 Dev#=  5 Spd=1.5  MxCh= 0
D:  Ver= 1.10 Cls=00(>ifc ) Sub=00 Prot=00 MxPS= 8 #Cfgs=  1
P:  Vendor=1f04 ProdID=0505 Rev= 3.10
S:  Manufacturer=Keyco
S:  Product=Compact Keyboard
C:* #Ifs= 2 Cfg#= 1 Atr=a0 MxPwr=100mA
I:* If#= 0 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=01 Prot=01 Driver=usbhid
I:* If#= 1 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=00 Prot=00 Driver=usbhid
)";
