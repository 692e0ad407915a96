#pragma once

#include <QCursor>
#include <QHash>
#include <QWidget>

#include <functional>

#include "ListHost.h"
#include "RunInterfaces.h"
#include "VideoRun.h"

class Dialogs;
class ImageListController;
class ImageListView;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class SettingsStore;
class TextProgressBar;

// The program's one window. It holds every control under its form name, restores the user's options
// while it loads, stores them again as they change, and is what the run and the list operations talk to:
// the run reads the live controls through RunInputs and reports through RunReporter, the list operations
// use the pointer and the yield of ListHost.
class Form1 : public QWidget, public RunInputs, public RunReporter, public ListHost
{
    Q_OBJECT
public:
    // programFolder is the folder that holds the executable and the files read beside it.
    Form1(Dialogs& dialogs, SettingsStore& settings, QString programFolder, QWidget* parent = nullptr);
    ~Form1() override;

    // What closing the window does: the program must end at once, even in the middle of a run that is
    // waiting in a nested event loop. Tests replace it.
    void setEndProgram(std::function<void()> endProgram);
    // Where the run finds its tools and work folder; the defaults suit the installed program.
    void setRunEnvironment(const RunEnvironment& environment);

    // The start-up sequence; the window is shown after it.
    void Form_Load();
    void ApplySkin();
    void SetApplicationTitle();

    bool busy() const { return m_busy; }
    ImageListView& listView() { return *m_listView1; }
    QCursor handCursor() const { return m_handCursor; }

    // RunInputs
    bool slowSelected() const override;
    QString text1() const override;
    QString text2() const override;
    QString text3() const override;
    bool option3Selected() const override;
    bool option4Selected() const override;
    int sliderValue() const override;
    int sliderMaximum() const override;
    int listCount() const override;
    QString listText(int position) const override;

    // RunReporter and ListHost
    void setProgressValue(int value) override;
    int progressValue() const override;
    void setProgressText(const QString& text) override;
    QString progressText() const override;
    WindowPointer pointer() const override { return m_pointer; }
    void setPointer(WindowPointer pointer) override;
    void showMessage(const QString& text) override;
    void yield() override;
    void reportError(const QString& description, const QString& location, int line) override;
    QString programFolder() const override { return m_programFolder; }

public slots:
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void PushButton8_Click();
    void PushButton9_Click();
    void PushButton10_Click();
    void PushButton11_Click();
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();
    void Text1_Change();
    void Text2_Change();
    void Text3_Change();
    void Slider1_Change();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void setDesignLook();
    void setTabOrderFromTable();
    void watchPointerEvents();
    void pointerOverButton();
    void pointerOverSurface();
    void applyPointer();
    void restoreBoolean(QRadioButton* option, const QString& key, const QString& defaultValue);

    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    QString m_programFolder;
    std::function<void()> m_endProgram;
    RunEnvironment m_runEnvironment;

    QPushButton* m_pushButton1 = nullptr;
    QPushButton* m_pushButton2 = nullptr;
    QPushButton* m_pushButton3 = nullptr;
    QPushButton* m_pushButton4 = nullptr;
    QPushButton* m_pushButton5 = nullptr;
    QPushButton* m_pushButton6 = nullptr;
    QPushButton* m_pushButton7 = nullptr;
    QPushButton* m_pushButton8 = nullptr;
    QPushButton* m_pushButton9 = nullptr;
    QPushButton* m_pushButton10 = nullptr;
    QPushButton* m_pushButton11 = nullptr;
    ImageListView* m_listView1 = nullptr;
    QGroupBox* m_frame1 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QGroupBox* m_frame3 = nullptr;
    QGroupBox* m_frame4 = nullptr;
    QRadioButton* m_option1 = nullptr;
    QRadioButton* m_option2 = nullptr;
    QRadioButton* m_option3 = nullptr;
    QRadioButton* m_option4 = nullptr;
    QLineEdit* m_text1 = nullptr;
    QLineEdit* m_text2 = nullptr;
    QLineEdit* m_text3 = nullptr;
    QSlider* m_slider1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    TextProgressBar* m_progressBar1 = nullptr;
    ImageListController* m_listController = nullptr;

    bool m_busy = false;
    WindowPointer m_pointer = WindowPointer::Default;
    QCursor m_handCursor{Qt::PointingHandCursor};
    // Controls that bring a pointer of their own (the text boxes' I-beam); it comes back with `default`.
    QHash<QWidget*, QCursor> m_ownCursors;
};
