#pragma once

#include "SkyvaneCore/model/CreatorSnapshot.h"

#include <QWidget>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace skyvane {

class AddCreatorForm;
class AppModel;
class AvatarLoader;
class CreatorRow;
class ElidedLabel;
class TrackerSource;
class UrlOpener;

// The popover's content: who is live, the watchlist, the add form, the model's message and the
// toolbar. One column of fixed width; everything shown follows the model, which it observes. The
// list follows it while the view is shown and catches up when it is shown again; a change redraws
// only the rows whose entries changed.
// Its own state (an open form, typed text) outlives closing the popover. GUI thread only.
class TrackerView : public QWidget {
    Q_OBJECT
    // The tallest the view may be (its host's room on screen): the list gives up height first.
    Q_PROPERTY(int heightLimit READ heightLimit WRITE setHeightLimit)

public:
    static constexpr int kWidth = 410;

    // The model must outlive the view.
    explicit TrackerView(AppModel& model, QWidget* parent = nullptr);
    // Over any source; null avatars: a loader of its own on the system transport; `opener`
    // follows the maker credit's link.
    TrackerView(std::unique_ptr<TrackerSource> source, std::unique_ptr<AvatarLoader> avatars,
                std::shared_ptr<UrlOpener> opener, QWidget* parent = nullptr);
    ~TrackerView() override;

    bool adding() const { return m_adding; }
    void setAdding(bool adding);
    int heightLimit() const { return m_heightLimit; }
    void setHeightLimit(int limit);

    static QString headline(int liveCount);
    static QString availabilityText(bool twitchBuiltIn);
    static int listHeight(int rows);
    static QString versionText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildStatusLine();
    QWidget* buildEmptyState();
    QWidget* buildBanner();
    QWidget* buildProblem();
    QWidget* buildToolbar();
    QWidget* buildFooter(std::shared_ptr<UrlOpener> opener);
    QScrollArea* buildList();
    void followCreators();
    void showCreators();
    void showRows(const std::vector<CreatorSnapshot>& entries);
    CreatorRow* makeRow(const CreatorSnapshot& entry);
    void showMenu(const CreatorSnapshot& entry, const QPoint& globalPos);
    void showRefreshing();
    void showMessage();
    void showSections();
    void fitContent();
    void fitList();

    std::unique_ptr<TrackerSource> m_source;
    std::unique_ptr<AvatarLoader> m_avatars;
    bool m_adding = false;
    int m_heightLimit = QWIDGETSIZE_MAX;
    std::vector<CreatorSnapshot> m_shown;
    bool m_creatorsStale = false; // the list changed while the view was hidden
    int m_shownRows = 0;
    struct ShownRow {
        CreatorRow* row;
        QWidget* divider;
    };
    std::vector<ShownRow> m_rows; // in the order shown
    QWidget* m_rowsContent = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    ElidedLabel* m_headline = nullptr;
    QFrame* m_dot = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_list = nullptr;
    AddCreatorForm* m_form = nullptr;
    QWidget* m_problem = nullptr; // why the saved creators are not shown, until they are
    QLabel* m_problemText = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_addToggle = nullptr;
    QToolButton* m_refresh = nullptr;
};

} // namespace skyvane
