// Identifiers of the station window's controls and menu commands, as requests name them.
#pragma once

namespace dalmire {

inline constexpr int kIdRx = 308;
inline constexpr int kIdTx = 309;
inline constexpr int kIdPause = 313;
inline constexpr int kIdQtc = 314;
inline constexpr int kIdActive = 315;
inline constexpr int kIdSave = 316;
inline constexpr int kIdSound = 317;
inline constexpr int kIdMsgRx = 318;
inline constexpr int kIdQth = 319;

inline constexpr int kCmdReceivePic = 311;
inline constexpr int kCmdSendWebcamPic = 3200;
inline constexpr int kCmdRemoteImageSend = 3214;

}  // namespace dalmire
