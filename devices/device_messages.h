#pragma once
// The devices' messages: Japanese, as every text of the core; translated
// where they are shown (TranslateMessage), with the same %1 and %2 parts.

#include <string>

namespace km::devices {

// The board's messages (Japanese; translated where they are shown).
inline constexpr const char* kBoardSilentMessage = "%1 (%2 ボー) でスキャナーボードが応答しません";
inline constexpr const char* kBoardNoAnswerMessage = "スキャナーボードが '%1' に応答しません";
inline constexpr const char* kBoardRefusedMessage = "スキャナーボードが '%1' を拒否しました: %2";
inline constexpr const char* kBoardRestartedMessage = "スキャナーボードが '%1' の途中で再起動しました";
inline constexpr const char* kBoardGarbledMessage = "スキャナーボードが '%1' に読めないバイトを返しました";
inline constexpr const char* kBoardLinkLostMessage = "スキャナーボード %1 との接続が切れました";
inline constexpr const char* kBoardPortMessage = "シリアルポート %1 を開けません: %2";

// The pattern with its parts put in ("%1", "%2").
std::string FillMessage(const char* pattern, const std::string& first, const std::string& second = {});

// The camera and video messages (Japanese; translated where shown).
inline constexpr const char* kCameraOpenMessage = "カメラ %1 を開けません";
inline constexpr const char* kCameraFrameMessage = "カメラ %1 からフレームを取得できません";
inline constexpr const char* kVideoOpenMessage = "動画ファイル %1 を開けません";
inline constexpr const char* kVideoModuleMessage =
    "動画とカメラのモジュール (libkelmorph_videoio.so) を読み込めません";

}  // namespace km::devices
