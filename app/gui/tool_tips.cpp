/*
 * Sets the tooltips of the main and settings windows' controls, each text marked with
 * QT_TRANSLATE_NOOP for extraction and translated at run time in the ToolTips context. Controls
 * are reached through the forms' members and numbered edits; captions without a member of their
 * own are found by their translated text through TipLabels, so a field's caption and its edit
 * share one tip. The shell calls both setters after building the windows.
 */
#include "app/gui/tool_tips.h"

#include <QCoreApplication>
#include <QLabel>

#include "app/gui/main_form.h"
#include "app/gui/option_form.h"

namespace km::gui {

namespace {
QString Tip(const char* text) { return QCoreApplication::translate("ToolTips", text); }

// The labels of the settings window whose text is source, translated.
void TipLabels(QWidget& window, const char* source, const QString& tip) {
  // The source caption is translated in the OptionForm context and compared with each label's
  // current text, so a label matches only if the settings window translated it from the same
  // source in that context; with no match no tip is set and nothing is reported.
  const QString text = QCoreApplication::translate("OptionForm", source);
  // Every matching label gets the tip, not only the first one found.
  for (QLabel* label : window.findChildren<QLabel*>())
    if (label->text() == text) label->setToolTip(tip);
}
}  // namespace

void SetMainFormToolTips(TMainForm& form) {
  form.Button4->setToolTip(Tip(QT_TRANSLATE_NOOP("ToolTips", "設定ウィンドウを開きます (Ctrl+,)。")));
  form.Button5->setToolTip(Tip(QT_TRANSLATE_NOOP(
      "ToolTips", "3D ウィンドウを開きます: SAVE が書くモデル、またはスキャンした点を立体で見せます。")));
  form.Button6->setToolTip(Tip(QT_TRANSLATE_NOOP(
      "ToolTips",
      "撮影ウィンドウを開きます: カメラとスキャナーボード (またはシミュレーションスキャナー) で"
      "一周を撮影しながらスキャンします。")));
  form.Button7->setToolTip(Tip(QT_TRANSLATE_NOOP(
      "ToolTips",
      "校正ウィンドウを開きます: チェッカーボードの写真からカメラ、レーザー面、ターンテーブルを校正し、"
      "校正ファイルを作ります。")));
  form.Button1->setToolTip(
      Tip(QT_TRANSLATE_NOOP("ToolTips",
                            "フレーム (.jpg、.bmp、.png、.tif) を開きます。連番の最初のフレームを選びます "
                            "(Ctrl+O、ウィンドウへのドロップでも可)。")));
  form.Button2->setToolTip(Tip(QT_TRANSLATE_NOOP("ToolTips",
                                                 "読み込んだフレームと続く連番のフレーム (最大 719 枚) "
                                                 "をスキャン範囲の中で走査し、1 枚ごとに断面を作ります "
                                                 "(F5、Esc で中止)。")));
  form.Button3->setToolTip(
      Tip(QT_TRANSLATE_NOOP("ToolTips", "断面から Output mode の形式のモデルファイルを書きます (Ctrl+S)。")));
  form.RadioGroup1->setToolTip(Tip(QT_TRANSLATE_NOOP("ToolTips",
                                                     "画像上のドラッグで決める範囲 (座標は画像の画素):\n"
                                                     "Scan = スキャン範囲、緑の枠\n"
                                                     "Ref = 基準体の範囲、橙の枠")));
  form.ScrollBox1->setToolTip(
      Tip(QT_TRANSLATE_NOOP("ToolTips",
                            "フレームを等倍で表示します。ドラッグで Area の範囲を決めます。ポインタの位置 "
                            "(画像の画素) はステータスバーに出ます。")));
}

void SetOptionFormToolTips(TOptionForm& form) {
  form.RadioGroup2->setToolTip(Tip(
      QT_TRANSLATE_NOOP("ToolTips",
                        "フレーム間の物体の動き: Rotation = 回転台で回す (deg)、Slide = 一定量ずらす (mm)、"
                        "Scan = 物体は動かさず光を動かす (フレームごとに基準体で校正)。")));
  form.Edit(1)->setToolTip(Tip(QT_TRANSLATE_NOOP("ToolTips", "回転台の 1 フレームあたりの角度 (度)。")));
  form.Edit(2)->setToolTip(
      Tip(QT_TRANSLATE_NOOP("ToolTips", "Slide の 1 フレームあたりの移動量 (実単位、mm)。")));
  // The same text goes on the edit and on its caption label, so hovering either shows it.
  const QString minDiff = Tip(QT_TRANSLATE_NOOP(
      "ToolTips",
      "最低差分値: 光の筋と認めるために超えなければならない、行内の近い画素どうしの明るさの差 (輝度 "
      "0–255)。"));
  form.Edit(33)->setToolTip(minDiff);
  TipLabels(form, "最低差分値", minDiff);
  form.RadioGroup3->setToolTip(Tip(QT_TRANSLATE_NOOP(
      "ToolTips", "光の種類: Slit = 明るい線、Step = 明暗の境目。筋の検出方法が変わります。")));
  const QString tilt = Tip(QT_TRANSLATE_NOOP(
      "ToolTips",
      "光傾き補正: Scan "
      "モードで校正すると付きます。記録用の印で、計算には使われず、設定ファイルにも保存されません。"));
  form.CheckBox1->setToolTip(tilt);
  TipLabels(form, "光傾き補正", tilt);
  form.RadioGroup1->setToolTip(Tip(QT_TRANSLATE_NOOP("ToolTips", "SAVE が書くモデルファイルの形式。")));
  const QString threshold =
      Tip(QT_TRANSLATE_NOOP("ToolTips", "Error threshold: 間引きで省いてよい偏差の合計の上限 (実単位)。"));
  form.Edit(3)->setToolTip(threshold);
  TipLabels(form, "Error threshold", threshold);
  const QString maxLength = Tip(QT_TRANSLATE_NOOP(
      "ToolTips", "Max polygon length: 間引いた断面の 1 辺がまたいでよい点の数の上限 (点、整数)。"));
  form.Edit(4)->setToolTip(maxLength);
  TipLabels(form, "Max polygon length", maxLength);
  form.CheckBox3->setToolTip(Tip(
      QT_TRANSLATE_NOOP("ToolTips", "Filter: スキャン中、各行の筋の列を上下の行と平均して滑らかにします。")));
  form.CheckBox5->setToolTip(Tip(QT_TRANSLATE_NOOP(
      "ToolTips",
      "Sub-pixel: 筋の列を画素より細かく推定します (Ref_read の画面 X も)。設定ファイルに保存されます。")));
  const QString detector = Tip(QT_TRANSLATE_NOOP(
      "ToolTips",
      "検出器: 標準 = 明るさの立ち上がりで筋を探します。レーザー線 = 写真の中のレーザーの色の線を探します "
      "(模様や陰影に強く、背景フレームを引けます)。"));
  form.DetectorBox->setToolTip(detector);
  TipLabels(form, "検出器", detector);
  const QString laser =
      Tip(QT_TRANSLATE_NOOP("ToolTips", "レーザー線の色: 赤、緑、青は他の色との差を、白は明るさを見ます。"));
  form.LaserBox->setToolTip(laser);
  TipLabels(form, "レーザー", laser);
  const QString background = Tip(QT_TRANSLATE_NOOP(
      "ToolTips",
      "背景: 同じ視野でレーザーを消したフレーム。レーザー線の検出の前に引きます。連番の名前 (Off0001.jpg) は "
      "スキャンのフレームと並ぶ連番、それ以外は全フレームに使います。空欄 = なし。"));
  form.BackgroundEdit->setToolTip(background);
  TipLabels(form, "背景", background);
  form.BackgroundButton->setToolTip(Tip(QT_TRANSLATE_NOOP("ToolTips", "背景フレームのファイルを選びます。")));
  const QString geometry = Tip(QT_TRANSLATE_NOOP(
      "ToolTips",
      "ジオメトリ: 基準体 = 基準点 1–5 の校正で点を求めます。校正ファイル = チェッカーボードで校正した"
      "カメラ、レーザー面、ターンテーブルの校正ファイル (.json) で求めます (点は mm)。"));
  form.GeometryBox->setToolTip(geometry);
  TipLabels(form, "ジオメトリ", geometry);
  form.GeometryButton->setToolTip(Tip(QT_TRANSLATE_NOOP(
      "ToolTips", "校正ファイル (.json) を選んで読み込み、ジオメトリをそのファイルにします。")));
  form.CheckBox4->setToolTip(Tip(QT_TRANSLATE_NOOP(
      "ToolTips",
      "正面に向ける: Rotation "
      "モードで、最初のフレームと回転中心から求めた開始角を加え、最初の断面を正面に向けます。")));

  // The reference points: screen pixels and real units.
  const QString screen = Tip(QT_TRANSLATE_NOOP(
      "ToolTips", "基準点 %1 の画面 %2 座標 (画像の画素、左上から)。Ref_read が書き込みます。"));
  const QString real =
      Tip(QT_TRANSLATE_NOOP("ToolTips", "基準点 %1 の実 %2 座標 (実単位)。基準体の寸法から入力します。"));
  // Five reference points, two fields each, in two interleaved blocks: row r uses screen edits 5 +
  // 2r and 6 + 2r and real edits 17 + 2r and 18 + 2r. Example: row 2, point 3, uses edits 9, 10,
  // 21 and 22.
  for (int row = 0; row < 5; ++row) {
    const QString n = QString::number(row + 1);
    // arg(n, "X") fills %1 with the point number and %2 with the axis, so one template serves
    // every row and axis.
    form.Edit(5 + 2 * row)->setToolTip(screen.arg(n, "X"));
    form.Edit(6 + 2 * row)->setToolTip(screen.arg(n, "Y"));
    form.Edit(17 + 2 * row)->setToolTip(real.arg(n, "Y"));
    form.Edit(18 + 2 * row)->setToolTip(real.arg(n, "Z"));
  }
  // Edits 15 and 16 sit between the loop's screen block (5 to 14) and its real block (17 to 26);
  // 27 follows the real block.
  form.Edit(15)->setToolTip(Tip(QT_TRANSLATE_NOOP(
      "ToolTips", "回転中心の画面 X 座標 (画像の画素)。回転中心の実 X はここから求まります。")));
  form.Edit(16)->setToolTip(Tip(QT_TRANSLATE_NOOP(
      "ToolTips", "回転中心の画面 Y 座標 (画像の画素)。保存されますが結果には使われません。")));
  form.Edit(27)->setToolTip(Tip(QT_TRANSLATE_NOOP(
      "ToolTips", "回転中心の実 Y 座標 (実単位)。保存されますが結果には使われません (実 Z は 0)。")));
  // Column captions shared by all five rows; TipLabels tags every label carrying this caption.
  TipLabels(form, "画面座標",
            Tip(QT_TRANSLATE_NOOP("ToolTips",
                                  "画面座標: フレーム上の位置 (画像の画素、X は左から、Y は上から)。")));
  TipLabels(form, "実座標", Tip(QT_TRANSLATE_NOOP("ToolTips", "実座標: 基準体上の位置 (実単位)。")));

  form.Button3->setToolTip(
      Tip(QT_TRANSLATE_NOOP("ToolTips", "この設定を設定ファイル (.cfg) に保存します。")));
  form.Button4->setToolTip(Tip(QT_TRANSLATE_NOOP(
      "ToolTips", "設定ファイル (.cfg) を読み込みます (このウィンドウへのドロップでも可)。")));
  form.Button2->setToolTip(Tip(QT_TRANSLATE_NOOP(
      "ToolTips",
      "Ref_read: 基準範囲の中の基準体から基準点 1–5 の画面座標を見つけ、校正を解きます (Ctrl+R)。")));
  form.Button1->setToolTip(Tip(QT_TRANSLATE_NOOP("ToolTips", "更新: 基準点の値から校正を解き直します。")));
  // Edits 29 to 32 take the result tips; 33 got the minimum difference tip above.
  form.Edit(29)->setToolTip(Tip(QT_TRANSLATE_NOOP("ToolTips", "校正結果 XL (実単位)。")));
  form.Edit(30)->setToolTip(Tip(QT_TRANSLATE_NOOP("ToolTips", "校正結果 h (実単位)。")));
  form.Edit(31)->setToolTip(Tip(QT_TRANSLATE_NOOP("ToolTips", "校正結果 Z0 (実単位)。")));
  form.Edit(32)->setToolTip(Tip(QT_TRANSLATE_NOOP("ToolTips", "校正結果 f (画素)。")));
}

}  // namespace km::gui
