<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Captions</name>
    <message>
        <source>MainForm</source>
        <translation>Kel-Morph</translation>
    </message>
    <message>
        <source>OptionForm</source>
        <translation>Kel-Morph — Settings</translation>
    </message>
</context>
<context>
    <name>Filters</name>
    <message>
        <source>画像ファイル</source>
        <translation>Image files</translation>
    </message>
    <message>
        <source>動画ファイル</source>
        <translation>Video files</translation>
    </message>
    <message>
        <source>Raw CSVファイル</source>
        <translation>Raw CSV files</translation>
    </message>
    <message>
        <source>全て</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Kel Morph設定ファイル</source>
        <translation>Kel-Morph settings files</translation>
    </message>
    <message>
        <source>メタセコイアFile</source>
        <translation>Metasequoia File</translation>
    </message>
    <message>
        <source>全てのファイル</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>校正ファイル</source>
        <translation>Calibration files</translation>
    </message>
</context>
<context>
    <name>MainForm</name>
    <message>
        <source>設定</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>撮影</source>
        <translation>Capt.</translation>
    </message>
    <message>
        <source>校正</source>
        <translation>Calib.</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>&apos;%1&apos; は浮動小数点数ではありません</source>
        <translation>&apos;%1&apos; is not a valid decimal number</translation>
    </message>
    <message>
        <source>&apos;%1&apos; は整数ではありません</source>
        <translation>&apos;%1&apos; is not a valid whole number</translation>
    </message>
    <message>
        <source>0 による浮動小数点数除算</source>
        <translation>Floating-point division by zero</translation>
    </message>
    <message>
        <source>不正な浮動小数点数演算命令</source>
        <translation>Invalid floating-point operation</translation>
    </message>
    <message>
        <source>浮動小数点数のオーバーフロー</source>
        <translation>Floating-point overflow</translation>
    </message>
    <message>
        <source>設定ファイル &apos;%1&apos; を保存できません: %2</source>
        <translation>Cannot save the settings file &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>設定ファイル &apos;%1&apos; を開けません: %2</source>
        <translation>Cannot open the settings file &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>基準体検出に失敗しました</source>
        <translation>The reference body was not found</translation>
    </message>
    <message>
        <source>Scan終了しました</source>
        <translation>Scan finished</translation>
    </message>
    <message>
        <source>出力形式が選択されていません</source>
        <translation>No output format is selected</translation>
    </message>
    <message>
        <source>保存するデータがありません</source>
        <translation>There is no data to save</translation>
    </message>
    <message>
        <source>フレーム &apos;%1&apos; を読み込めません</source>
        <translation>Cannot read the frame &apos;%1&apos;</translation>
    </message>
    <message>
        <source>メモリが不足しているためフレームを読み込めません: %1</source>
        <translation>Not enough memory to read the frame: %1</translation>
    </message>
    <message>
        <source>校正の探索で当てはまる値が見つかりませんでした (誤差の二乗和がすべて 9999 以上): 基準点の実座標とその単位を確かめてください</source>
        <translation>The calibration search found no fit (every sum of squared errors was 9999 or more): check the reference points&apos; real coordinates and their units</translation>
    </message>
    <message>
        <source>校正の当てはめが成り立ちません (f または h が 0、残差を計算できません): 基準点の実座標が互いに異なるか確かめてください</source>
        <translation>The calibration fit is degenerate (f or h is 0, the residuals cannot be computed): check that the reference points&apos; real coordinates differ</translation>
    </message>
    <message>
        <source>改行を含むファイル名は設定ファイルに保存できません: &apos;%1&apos;</source>
        <translation>A file name with a line break cannot be kept in a settings file: &apos;%1&apos;</translation>
    </message>
    <message>
        <source>背景フレーム &apos;%1&apos; を読み込めません</source>
        <translation>Cannot read the laser-off frame &apos;%1&apos;</translation>
    </message>
    <message>
        <source>背景フレーム &apos;%1&apos; の大きさがフレームと異なります</source>
        <translation>The laser-off frame &apos;%1&apos; is not the size of the frame</translation>
    </message>
    <message>
        <source>%1 (%2 ボー) でスキャナーボードが応答しません</source>
        <translation>No scanner board answers on %1 at %2 baud</translation>
    </message>
    <message>
        <source>スキャナーボードが &apos;%1&apos; に応答しません</source>
        <translation>The scanner board did not answer &apos;%1&apos;</translation>
    </message>
    <message>
        <source>スキャナーボードが &apos;%1&apos; を拒否しました: %2</source>
        <translation>The scanner board refused &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>スキャナーボードが &apos;%1&apos; の途中で再起動しました</source>
        <translation>The scanner board restarted during &apos;%1&apos;</translation>
    </message>
    <message>
        <source>スキャナーボードが &apos;%1&apos; に読めないバイトを返しました</source>
        <translation>The scanner board answered &apos;%1&apos; with unreadable bytes</translation>
    </message>
    <message>
        <source>スキャナーボード %1 との接続が切れました</source>
        <translation>The link to the scanner board on %1 was lost</translation>
    </message>
    <message>
        <source>シリアルポート %1 を開けません: %2</source>
        <translation>Cannot open the serial port %1: %2</translation>
    </message>
    <message>
        <source>カメラ %1 を開けません</source>
        <translation>Cannot open the camera %1</translation>
    </message>
    <message>
        <source>カメラ %1 からフレームを取得できません</source>
        <translation>No frame comes from the camera %1</translation>
    </message>
    <message>
        <source>動画ファイル %1 を開けません</source>
        <translation>Cannot open the video file %1</translation>
    </message>
    <message>
        <source>動画 &apos;%1&apos; に読めるフレームがありません</source>
        <translation>The video &apos;%1&apos; has no frame that can be read</translation>
    </message>
    <message>
        <source>%1 は既にあります</source>
        <translation>%1 already exists</translation>
    </message>
    <message>
        <source>%1 からこれ以上フレームを取得できません</source>
        <translation>No more frames come from %1</translation>
    </message>
    <message>
        <source>動画とカメラのモジュール (libkelmorph_videoio.so) を読み込めません</source>
        <translation>Cannot load the video and camera module (libkelmorph_videoio.so)</translation>
    </message>
    <message>
        <source>校正ファイル &apos;%1&apos; を読めません: %2</source>
        <translation>Cannot read the calibration file &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>写真 &apos;%1&apos; を読み込めません</source>
        <translation>Cannot read the photo &apos;%1&apos;</translation>
    </message>
    <message>
        <source>写真 &apos;%1&apos; の大きさが最初の写真と違います</source>
        <translation>The photo &apos;%1&apos; is not the size of the first photo</translation>
    </message>
    <message>
        <source>写真 &apos;%1&apos; の大きさが校正ファイルのカメラと違います</source>
        <translation>The photo &apos;%1&apos; is not the size of the calibration file&apos;s camera</translation>
    </message>
    <message>
        <source>校正ファイルにカメラがありません: 先にカメラを校正してください</source>
        <translation>The calibration file has no camera: calibrate the camera first</translation>
    </message>
    <message>
        <source>レーザー面の番号は 1 から校正ファイルの面の数 + 1 までです</source>
        <translation>The laser plane&apos;s number must be from 1 to one more than the calibration file&apos;s planes</translation>
    </message>
    <message>
        <source>チェッカーボードが見つかった写真が 3 枚未満です</source>
        <translation>Fewer than 3 photos show the chessboard</translation>
    </message>
    <message>
        <source>ターンテーブルの校正には 3 つ以上の角度の写真が必要です</source>
        <translation>Calibrating the turntable needs photos at three or more angles</translation>
    </message>
    <message>
        <source>ターンテーブルの写真の間で板が回っていません</source>
        <translation>The board does not turn between the turntable photos</translation>
    </message>
    <message>
        <source>レーザー線の点が足りません</source>
        <translation>Too few points of the laser line were found</translation>
    </message>
    <message>
        <source>レーザー線が一本の直線にしか見えません: 板の向きを変えた写真が必要です</source>
        <translation>The laser line&apos;s points lie on one straight line: photos with the board turned other ways are needed</translation>
    </message>
</context>
<context>
    <name>OptionForm</name>
    <message>
        <source>deg</source>
        <translation>deg</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>最低差分値</source>
        <translation>Min. diff.</translation>
    </message>
    <message>
        <source>光傾き補正</source>
        <translation>Light tilt corr.</translation>
    </message>
    <message>
        <source>正面に向ける</source>
        <translation>Face front</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>画面座標</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>実座標</source>
        <translation>Real</translation>
    </message>
    <message>
        <source>X座標</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y座標</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Z座標</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>回転中心</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>検出器</source>
        <translation>Detector</translation>
    </message>
    <message>
        <source>標準</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>レーザー線</source>
        <translation>Laser line</translation>
    </message>
    <message>
        <source>レーザー</source>
        <translation>Laser</translation>
    </message>
    <message>
        <source>赤</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>緑</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>青</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>白</source>
        <translation>White</translation>
    </message>
    <message>
        <source>背景</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>参照...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>ジオメトリ</source>
        <translation>Geometry</translation>
    </message>
    <message>
        <source>基準体</source>
        <translation>Reference body</translation>
    </message>
    <message>
        <source>読込...</source>
        <translation>Load...</translation>
    </message>
    <message>
        <source>校正ファイル</source>
        <translation>Calibration file</translation>
    </message>
</context>
<context>
    <name>ScanProgress</name>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>キャンセル (Esc): 次のフレームがなかった時と同じくここで終わります。読んだ分は残ります。</source>
        <translation>Cancel (Esc): the run ends here as if the next frame were missing; the frames scanned so far are kept.</translation>
    </message>
    <message>
        <source>フレーム %1 / %2
%3
経過時間 %4 秒</source>
        <translation>Frame %1 of %2
%3
Elapsed %4 s</translation>
    </message>
</context>
<context>
    <name>StatusLine</name>
    <message>
        <source>スキャン範囲がありません (Area: Scan でドラッグ)</source>
        <translation>No scan rectangle (drag one with Area: Scan)</translation>
    </message>
    <message>
        <source>画素 X %1, Y %2</source>
        <translation>pixel x %1, y %2</translation>
    </message>
    <message>
        <source>フレーム %1: %2</source>
        <translation>frame %1: %2</translation>
    </message>
    <message>
        <source>次のフレーム %1 がありません</source>
        <translation>next frame %1 missing</translation>
    </message>
    <message>
        <source>次のフレーム %1 を読めません</source>
        <translation>next frame %1 unreadable</translation>
    </message>
    <message>
        <source>上限の %1 フレームに達しました</source>
        <translation>limit of %1 frames reached</translation>
    </message>
    <message>
        <source> — 停止: %1</source>
        <translation> — stopped: %1</translation>
    </message>
    <message>
        <source>%1 を保存しました: 頂点 %2、面 %3</source>
        <translation>Saved %1: %2 vertices, %3 faces</translation>
    </message>
    <message>
        <source>校正の最大残差: %1</source>
        <translation>Largest calibration residual: %1</translation>
    </message>
    <message>
        <source>キャンセルされました</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>動画の終わりに達しました</source>
        <translation>reached the end of the video</translation>
    </message>
    <message>
        <source>基準範囲がありません (Area: Ref でドラッグ)</source>
        <translation>No reference rectangle (drag one with Area: Ref)</translation>
    </message>
    <message>
        <source>基準点が見つかりません</source>
        <translation>Reference points not found</translation>
    </message>
    <message>
        <source>%1、%2</source>
        <translation>%1, %2</translation>
    </message>
    <message numerus="yes">
        <source>%n フレーム</source>
        <translation>
            <numerusform>%n frame</numerusform>
            <numerusform>%n frames</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 点</source>
        <translation>
            <numerusform>%n point</numerusform>
            <numerusform>%n points</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 を読み込みました: %2 x %3</source>
        <translation>Loaded %1: %2 x %3</translation>
    </message>
    <message>
        <source>%1: JPEG または BMP のフレームとして読めません</source>
        <translation>%1: not a JPEG or BMP frame</translation>
    </message>
    <message>
        <source>%1: フレームのファイル (.jpg, .bmp) ではありません</source>
        <translation>%1: not a frame file (.jpg or .bmp)</translation>
    </message>
    <message>
        <source>設定ファイル %1 を保存しました</source>
        <translation>Saved settings file %1</translation>
    </message>
    <message>
        <source>設定ファイル %1 を読み込みました</source>
        <translation>Loaded settings file %1</translation>
    </message>
</context>
<context>
    <name>ToolTips</name>
    <message>
        <source>最後の校正の最大残差 (画素)。5 つ全部はここに出ます。</source>
        <translation>Largest residual of the last calibration (pixels); all five are listed here.</translation>
    </message>
    <message>
        <source>設定ウィンドウを開きます (Ctrl+,)。</source>
        <translation>Opens the settings window (Ctrl+,).</translation>
    </message>
    <message>
        <source>3D ウィンドウを開きます: SAVE が書くモデル、またはスキャンした点を立体で見せます。</source>
        <translation>Opens the 3D window: the model SAVE would write, or the scanned points, in 3D.</translation>
    </message>
    <message>
        <source>撮影ウィンドウを開きます: カメラとスキャナーボード (またはシミュレーションスキャナー) で一周を撮影しながらスキャンします。</source>
        <translation>Opens the Capture window: captures a turn with the camera and the scanner board (or the simulated scanner) and scans it as it goes.</translation>
    </message>
    <message>
        <source>フレーム (.jpg、.bmp、.png、.tif) を開きます。連番の最初のフレームを選びます (Ctrl+O、ウィンドウへのドロップでも可)。</source>
        <translation>Opens a frame (.jpg, .bmp, .png, .tif): choose the first frame of a numbered sequence (Ctrl+O, or drop the file on this window).</translation>
    </message>
    <message>
        <source>読み込んだフレームと続く連番のフレーム (最大 719 枚) をスキャン範囲の中で走査し、1 枚ごとに断面を作ります (F5、Esc で中止)。</source>
        <translation>Scans the loaded frame and the numbered frames after it (at most 719) inside the scan rectangle, one profile per frame (F5; Esc cancels).</translation>
    </message>
    <message>
        <source>断面から Output mode の形式のモデルファイルを書きます (Ctrl+S)。</source>
        <translation>Writes the profiles as a model file in the Output mode&apos;s format (Ctrl+S).</translation>
    </message>
    <message>
        <source>画像上のドラッグで決める範囲 (座標は画像の画素):
Scan = スキャン範囲、緑の枠
Ref = 基準体の範囲、橙の枠</source>
        <translation>What a drag on the picture marks (corners in image pixels):
Scan = the scan rectangle, green outline
Ref = the reference body&apos;s rectangle, orange outline</translation>
    </message>
    <message>
        <source>フレームを等倍で表示します。ドラッグで Area の範囲を決めます。ポインタの位置 (画像の画素) はステータスバーに出ます。</source>
        <translation>The frame at 1:1. Drag to mark the rectangle chosen under Area; the status bar shows the pointer&apos;s image pixel.</translation>
    </message>
    <message>
        <source>フレーム間の物体の動き: Rotation = 回転台で回す (deg)、Slide = 一定量ずらす (mm)、Scan = 物体は動かさず光を動かす (フレームごとに基準体で校正)。</source>
        <translation>How the object moves between frames: Rotation = turned on a turntable (deg), Slide = shifted by a fixed step (mm), Scan = left in place while the light moves (each frame calibrated from its reference body).</translation>
    </message>
    <message>
        <source>回転台の 1 フレームあたりの角度 (度)。</source>
        <translation>Turntable step per frame (degrees).</translation>
    </message>
    <message>
        <source>Slide の 1 フレームあたりの移動量 (実単位、mm)。</source>
        <translation>Slide step per frame (real units, mm).</translation>
    </message>
    <message>
        <source>最低差分値: 光の筋と認めるために超えなければならない、行内の近い画素どうしの明るさの差 (輝度 0–255)。</source>
        <translation>Minimum difference: the brightness rise between nearby pixels of a row that a stripe must exceed (levels 0–255).</translation>
    </message>
    <message>
        <source>光の種類: Slit = 明るい線、Step = 明暗の境目。筋の検出方法が変わります。</source>
        <translation>Kind of light: Slit = a bright line, Step = a light edge. Selects the stripe detector.</translation>
    </message>
    <message>
        <source>光傾き補正: Scan モードで校正すると付きます。記録用の印で、計算には使われず、設定ファイルにも保存されません。</source>
        <translation>Light tilt correction: ticked by a calibration in Scan mode. A marker only: no calculation reads it and the settings file does not store it.</translation>
    </message>
    <message>
        <source>SAVE が書くモデルファイルの形式。</source>
        <translation>Format of the model file SAVE writes.</translation>
    </message>
    <message>
        <source>Error threshold: 間引きで省いてよい偏差の合計の上限 (実単位)。</source>
        <translation>Error threshold: the largest summed deviation, in real units, that thinning may drop.</translation>
    </message>
    <message>
        <source>Max polygon length: 間引いた断面の 1 辺がまたいでよい点の数の上限 (点、整数)。</source>
        <translation>Max polygon length: the most point steps one edge of a thinned profile may span (points, whole number).</translation>
    </message>
    <message>
        <source>Filter: スキャン中、各行の筋の列を上下の行と平均して滑らかにします。</source>
        <translation>Filter: during SCAN, smooths each row&apos;s stripe column with the rows above and below.</translation>
    </message>
    <message>
        <source>Sub-pixel: 筋の列を画素より細かく推定します (Ref_read の画面 X も)。設定ファイルに保存されます。</source>
        <translation>Sub-pixel: estimates the stripe column to a fraction of a pixel (Ref_read&apos;s screen X too). Stored in the settings file.</translation>
    </message>
    <message>
        <source>正面に向ける: Rotation モードで、最初のフレームと回転中心から求めた開始角を加え、最初の断面を正面に向けます。</source>
        <translation>Face front: in Rotation mode, adds a start angle from the first frame and the rotation centre so that the first profile faces the front.</translation>
    </message>
    <message>
        <source>基準点 %1 の画面 %2 座標 (画像の画素、左上から)。Ref_read が書き込みます。</source>
        <translation>Reference point %1: screen %2 (image pixels from the top left). Ref_read fills it in.</translation>
    </message>
    <message>
        <source>基準点 %1 の実 %2 座標 (実単位)。基準体の寸法から入力します。</source>
        <translation>Reference point %1: real %2 (real units), from the reference body&apos;s dimensions.</translation>
    </message>
    <message>
        <source>回転中心の画面 X 座標 (画像の画素)。回転中心の実 X はここから求まります。</source>
        <translation>Rotation centre: screen X (image pixels); the centre&apos;s real X is computed from it.</translation>
    </message>
    <message>
        <source>回転中心の画面 Y 座標 (画像の画素)。保存されますが結果には使われません。</source>
        <translation>Rotation centre: screen Y (image pixels). Stored, but no result depends on it.</translation>
    </message>
    <message>
        <source>回転中心の実 Y 座標 (実単位)。保存されますが結果には使われません (実 Z は 0)。</source>
        <translation>Rotation centre: real Y (real units). Stored, but no result depends on it (real Z is 0).</translation>
    </message>
    <message>
        <source>画面座標: フレーム上の位置 (画像の画素、X は左から、Y は上から)。</source>
        <translation>Screen coordinates: positions in the frame (image pixels, X from the left, Y from the top).</translation>
    </message>
    <message>
        <source>実座標: 基準体上の位置 (実単位)。</source>
        <translation>Real coordinates: positions on the reference body (real units).</translation>
    </message>
    <message>
        <source>この設定を設定ファイル (.cfg) に保存します。</source>
        <translation>Saves these settings to a settings file (.cfg).</translation>
    </message>
    <message>
        <source>設定ファイル (.cfg) を読み込みます (このウィンドウへのドロップでも可)。</source>
        <translation>Loads a settings file (.cfg); dropping one on this window does the same.</translation>
    </message>
    <message>
        <source>Ref_read: 基準範囲の中の基準体から基準点 1–5 の画面座標を見つけ、校正を解きます (Ctrl+R)。</source>
        <translation>Ref_read: finds the screen positions of reference points 1–5 on the reference body inside the reference rectangle and solves the calibration (Ctrl+R).</translation>
    </message>
    <message>
        <source>更新: 基準点の値から校正を解き直します。</source>
        <translation>Update: solves the calibration again from the reference points.</translation>
    </message>
    <message>
        <source>校正結果 XL (実単位)。</source>
        <translation>Calibration result XL (real units).</translation>
    </message>
    <message>
        <source>校正結果 h (実単位)。</source>
        <translation>Calibration result h (real units).</translation>
    </message>
    <message>
        <source>校正結果 Z0 (実単位)。</source>
        <translation>Calibration result Z0 (real units).</translation>
    </message>
    <message>
        <source>校正結果 f (画素)。</source>
        <translation>Calibration result f (pixels).</translation>
    </message>
    <message>
        <source>検出器: 標準 = 明るさの立ち上がりで筋を探します。レーザー線 = 写真の中のレーザーの色の線を探します (模様や陰影に強く、背景フレームを引けます)。</source>
        <translation>Detector: Standard = finds the stripe by its rise in brightness. Laser line = finds the laser&apos;s coloured line in photographs (not misled by patterns and shading; can subtract a laser-off frame).</translation>
    </message>
    <message>
        <source>レーザー線の色: 赤、緑、青は他の色との差を、白は明るさを見ます。</source>
        <translation>Colour of the laser line: red, green and blue look at the difference from the other colours, white at the brightness.</translation>
    </message>
    <message>
        <source>背景: 同じ視野でレーザーを消したフレーム。レーザー線の検出の前に引きます。連番の名前 (Off0001.jpg) は スキャンのフレームと並ぶ連番、それ以外は全フレームに使います。空欄 = なし。</source>
        <translation>Background: a frame of the same view with the laser off, subtracted before the laser line is looked for. A numbered name (Off0001.jpg) is a sequence beside the scan&apos;s frames; any other name serves every frame. Empty = none.</translation>
    </message>
    <message>
        <source>背景フレームのファイルを選びます。</source>
        <translation>Chooses the file of the laser-off frame.</translation>
    </message>
    <message>
        <source>ジオメトリ: 基準体 = 基準点 1–5 の校正で点を求めます。校正ファイル = チェッカーボードで校正したカメラ、レーザー面、ターンテーブルの校正ファイル (.json) で求めます (点は mm)。</source>
        <translation>Geometry: Reference body = points from the calibration of reference points 1–5. Calibration file = points from a scanner calibration file (.json) of the camera, laser plane and turntable calibrated with a chessboard (points in mm).</translation>
    </message>
    <message>
        <source>校正ファイル (.json) を選んで読み込み、ジオメトリをそのファイルにします。</source>
        <translation>Chooses and reads a scanner calibration file (.json) and makes it the geometry.</translation>
    </message>
    <message>
        <source>校正ウィンドウを開きます: チェッカーボードの写真からカメラ、レーザー面、ターンテーブルを校正し、校正ファイルを作ります。</source>
        <translation>Opens the Calibration window: calibrates the camera, the laser plane and the turntable from photos of a chessboard and makes the calibration file.</translation>
    </message>
</context>
<context>
    <name>CaptureForm</name>
    <message>
        <source>撮影</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>接続</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>切断</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>レーザー 1</source>
        <translation>Laser 1</translation>
    </message>
    <message>
        <source>レーザー 2</source>
        <translation>Laser 2</translation>
    </message>
    <message>
        <source>◀ 10°</source>
        <translation>◀ 10°</translation>
    </message>
    <message>
        <source>10° ▶</source>
        <translation>10° ▶</translation>
    </message>
    <message>
        <source>参照...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>撮影してスキャン</source>
        <translation>Capture and scan</translation>
    </message>
    <message>
        <source>カメラ</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>スキャナーボード</source>
        <translation>Scanner board</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>露出</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>ゲイン</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>フレーム数</source>
        <translation>Frames</translation>
    </message>
    <message>
        <source>ステップ角</source>
        <translation>Step angle</translation>
    </message>
    <message>
        <source>保存先</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>動画ファイル</source>
        <translation>Video file</translation>
    </message>
    <message>
        <source>シミュレーションスキャナー</source>
        <translation>Simulated scanner</translation>
    </message>
    <message>
        <source>動画ファイル...</source>
        <translation>Video file...</translation>
    </message>
    <message>
        <source>%1 フレーム/秒</source>
        <translation>%1 frames/s</translation>
    </message>
    <message>
        <source>%1 フレームを撮影しました</source>
        <translation>%1 frames captured</translation>
    </message>
</context>
<context>
    <name>CalibrationForm</name>
    <message>
        <source>%1 px</source>
        <translation>%1 px</translation>
    </message>
    <message>
        <source>%1 px, レーザー線 %2 点</source>
        <translation>%1 px, laser line %2 points</translation>
    </message>
    <message>
        <source>(保存していません)</source>
        <translation>(not saved)</translation>
    </message>
    <message>
        <source>(新しい校正)</source>
        <translation>(new calibration)</translation>
    </message>
    <message>
        <source>RMS: %1 mm (%2 点、外れ値 %3 点を除外)</source>
        <translation>RMS: %1 mm (%2 points, %3 outliers left out)</translation>
    </message>
    <message>
        <source>RMS: %1 mm</source>
        <translation>RMS: %1 mm</translation>
    </message>
    <message>
        <source>RMS: %1 px</source>
        <translation>RMS: %1 px</translation>
    </message>
    <message>
        <source>カメラ (%1 x %2): fx %3  fy %4  cx %5  cy %6</source>
        <translation>Camera (%1 x %2): fx %3  fy %4  cx %5  cy %6</translation>
    </message>
    <message>
        <source>カメラ</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>クリア</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>スキャンに使う</source>
        <translation>Use for scanning</translation>
    </message>
    <message>
        <source>ターンテーブル</source>
        <translation>Turntable</translation>
    </message>
    <message>
        <source>ターンテーブル: 原点 %1 mm  軸 %2</source>
        <translation>Turntable: origin %1 mm  axis %2</translation>
    </message>
    <message>
        <source>チェッカーボードの写真を追加してください (ボタンまたはドロップ)</source>
        <translation>Add photos of the chessboard (button or drop)</translation>
    </message>
    <message>
        <source>ボードあり</source>
        <translation>board found</translation>
    </message>
    <message>
        <source>ボードが見つかった写真: %1 枚 (%2 枚以上で解きます)</source>
        <translation>Photos with the board: %1 (solved from %2)</translation>
    </message>
    <message>
        <source>ボードが見つかりません</source>
        <translation>no board found</translation>
    </message>
    <message>
        <source>ボードには内側の角の数を 列x行 で入れてください (各 2 から 100)</source>
        <translation>Enter the board&apos;s inner corners as COLSxROWS (each 2 to 100)</translation>
    </message>
    <message>
        <source>レーザー面 %1: n %2  d %3 mm</source>
        <translation>Laser plane %1: n %2  d %3 mm</translation>
    </message>
    <message>
        <source>レーザー面</source>
        <translation>Laser plane</translation>
    </message>
    <message>
        <source>保存...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>写真 %1 / %2 を調べています
%3</source>
        <translation>Looking at photo %1 of %2
%3</translation>
    </message>
    <message>
        <source>写真を読み込めません</source>
        <translation>Cannot read the photo</translation>
    </message>
    <message>
        <source>写真を追加...</source>
        <translation>Add photos...</translation>
    </message>
    <message>
        <source>校正</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>解いています...</source>
        <translation>Solving...</translation>
    </message>
    <message>
        <source>開く...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>校正ファイル</source>
        <translation>Calibration file</translation>
    </message>
    <message>
        <source>手順</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>ボードの内側の角 (列x行)</source>
        <translation>Board&apos;s inner corners (COLSxROWS)</translation>
    </message>
    <message>
        <source>マスの一辺</source>
        <translation>Square</translation>
    </message>
    <message>
        <source>レーザー面の番号</source>
        <translation>Laser plane number</translation>
    </message>
    <message>
        <source>最下段の角の高さ</source>
        <translation>Height of the lowest corners</translation>
    </message>
    <message>
        <source>手順: カメラ = 様々な向きのボードの写真 (3 枚以上) から焦点距離、主点、レンズの歪み。レーザー面 = ボードに当たったレーザー線の写真 (向きを変えて 2 枚以上)。ターンテーブル = 台に立てたボードを 3 つ以上の角度で撮った写真。</source>
        <translation>Step: Camera = focal lengths, principal point and lens distortion from photos of the board at various poses (3 or more). Laser plane = photos of the laser line on the board (2 or more, the board turned). Turntable = photos of the board standing on the platform at 3 or more angles.</translation>
    </message>
    <message>
        <source>チェッカーボードの内側の角の数: 横の列数 x 縦の行数 (9x6 など)。</source>
        <translation>The chessboard&apos;s inner corners: columns x rows (9x6, for example).</translation>
    </message>
    <message>
        <source>印刷したマスの一辺の長さ (mm)。</source>
        <translation>Side of a printed square (mm).</translation>
    </message>
    <message>
        <source>レーザー面の手順で設定する面: 1 = 最初のレーザー、面の数 + 1 = 2 本目のレーザーを加えます。</source>
        <translation>The plane the laser step sets: 1 = the first laser; one more than the planes held adds a second laser.</translation>
    </message>
    <message>
        <source>ターンテーブルの手順: 台の面から最下段の内側の角までの高さ (mm)。原点は台の面に置かれます。</source>
        <translation>Turntable step: height of the lowest inner corners over the platform (mm). The origin is put on the platform&apos;s surface.</translation>
    </message>
    <message>
        <source>始めにする校正ファイル (.json) を開きます。保存するとき、他の項目はそのまま残ります。</source>
        <translation>Opens the calibration file (.json) to start from; Save keeps its other entries.</translation>
    </message>
    <message>
        <source>写真を追加します (このウィンドウへのドロップでも可)。レーザー面の手順では、Obj0001.jpg の横の Off0001.jpg をその背景 (レーザーを消した同じ向きの写真) にします。</source>
        <translation>Adds photos (a drop on this window too). In the laser step, Off0001.jpg beside Obj0001.jpg is its background (the photo of the same pose with the laser off).</translation>
    </message>
    <message>
        <source>写真の一覧を空にします。</source>
        <translation>Empties the list of photos.</translation>
    </message>
    <message>
        <source>校正ファイル (.json) を保存します。</source>
        <translation>Saves the calibration file (.json).</translation>
    </message>
    <message>
        <source>保存した校正ファイルを設定ウィンドウのジオメトリにします (まだなら先に保存します)。</source>
        <translation>Makes the saved calibration file the settings window&apos;s Geometry (saving it first if it is not saved).</translation>
    </message>
</context>
</TS>
