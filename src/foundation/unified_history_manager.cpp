#include "foundation/unified_history_manager.h"

#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/stale_object_error.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

UnifiedHistoryManager::UnifiedHistoryManager(
    HistoryContext &context, std::function<void()> update_actions, QObject *parent)
    : QObject(parent)
    , context_(context)
    , update_actions_(std::move(update_actions))
{ }

UnifiedHistoryManager::~UnifiedHistoryManager() = default;

void UnifiedHistoryManager::set_update_actions_callback(std::function<void()> update_actions)
{
    update_actions_ = std::move(update_actions);
}

void UnifiedHistoryManager::add_gesture_interrupter(const QObject *owner, GestureInterrupter interrupter)
{
    if (owner && interrupter)
        interrupters_.emplace_back(owner, std::move(interrupter));
}

void UnifiedHistoryManager::interrupt_gestures()
{
    std::erase_if(interrupters_, [](const auto &entry) { return entry.first.isNull(); });
    // A copy: an interrupter may register another one.
    const auto interrupters = interrupters_;
    for (const auto &[owner, interrupter] : interrupters) {
        if (owner)
            interrupter();
    }
}

void UnifiedHistoryManager::set_current_tab(TabType tab)
{
    current_tab_ = tab;
}

void UnifiedHistoryManager::execute(std::unique_ptr<Command> command, std::optional<TabType> tab)
{
    if (!command)
        throw std::invalid_argument("Commande absente\u00a0: rien à exécuter");

    const TabType tab_type = tab ? *tab : current_tab_.value_or(TabType::ANNOTATOR);
    auto entry = std::make_unique<UnifiedCommand>(std::move(command), tab_type);
    try {
        entry->execute();
    } catch (const CommandRefused &refusal) {
        // The command has told the user already; a refusal leaves no trace in the history.
        logger().debug(QStringLiteral("Commande refusée, non enregistrée dans l'historique : %1")
                           .arg(QString::fromUtf8(refusal.what())));
        return;
    }

    undo_stack_.push_back(std::move(entry));
    redo_stack_.clear();
    if (undo_stack_.size() > size_t(MAX_HISTORY_SIZE)) {
        const auto removed_count = undo_stack_.size() - size_t(MAX_HISTORY_SIZE);
        undo_stack_.erase(undo_stack_.begin(), undo_stack_.begin() + std::ptrdiff_t(removed_count));
        logger().debug(
            QStringLiteral("Historique limité: %1 commandes anciennes supprimées").arg(qulonglong(removed_count)));
    }
    notify_actions();
    mark_changed();
}

std::optional<TabType> UnifiedHistoryManager::undo()
{
    return step(Direction::Undo);
}

std::optional<TabType> UnifiedHistoryManager::redo()
{
    return step(Direction::Redo);
}

std::optional<TabType> UnifiedHistoryManager::step(Direction direction)
{
    interrupt_gestures();
    const bool undoing = direction == Direction::Undo;
    Stack &from = undoing ? undo_stack_ : redo_stack_;
    Stack &to = undoing ? redo_stack_ : undo_stack_;
    if (from.empty())
        return std::nullopt;

    const int max_attempts = std::min(MAX_STALE_ATTEMPTS, int(from.size()));
    int dropped = 0;
    // The entry is taken off its stack before it runs, so a command that empties the history
    // meanwhile (a project reload) cannot pull the entry from under us.
    for (int attempt = 0; attempt < max_attempts && !from.empty(); ++attempt) {
        std::unique_ptr<UnifiedCommand> entry = std::move(from.back());
        from.pop_back();
        try {
            if (undoing)
                entry->undo();
            else
                entry->execute();
        } catch (const StaleObjectError &stale) {
            logger().debug(QString::fromUtf8(stale.what()));
            ++dropped;
            continue;
        } catch (const CommandRefused &refusal) {
            // Nothing was applied, yet the same records would refuse the same step again: kept,
            // the entry would stand between the user and every entry below it for good. Stepping
            // over it would leave it applied above entries undone, so the history would no
            // longer be one line; it goes, as a stale one does.
            const QString reason = QString::fromUtf8(refusal.what());
            logger().warning(QStringLiteral("Étape refusée, entrée retirée de l'historique : %1").arg(reason));
            entry.reset();
            notify_actions();
            emit step_refused(refused_step_message(undoing, reason));
            return std::nullopt;
        } catch (...) {
            // The entry may be half-applied: running it again could corrupt the project further.
            entry.reset();
            notify_actions_keeping_failure();
            throw;
        }
        const TabType tab = entry->tab_type();
        to.push_back(std::move(entry));
        notify_actions();
        mark_changed();
        return tab;
    }

    if (undoing) {
        logger().warning(QStringLiteral("Limite de tentatives atteinte lors de l'undo (%1 tentatives). Certaines "
                                        "commandes peuvent être invalides.")
                             .arg(max_attempts));
        logger().debug(QStringLiteral("Impossible d'annuler : %1 commande(s) invalide(s) supprimée(s) de l'historique")
                           .arg(dropped));
    } else {
        logger().warning(QStringLiteral("Limite de tentatives atteinte lors du redo (%1 tentatives). Certaines "
                                        "commandes peuvent être invalides.")
                             .arg(max_attempts));
        logger().debug(QStringLiteral("Impossible de ré-appliquer : %1 commande(s) invalide(s) supprimée(s) de "
                                      "l'historique")
                           .arg(dropped));
    }
    notify_actions();
    return std::nullopt;
}

QString UnifiedHistoryManager::refused_step_message(bool undoing, const QString &reason)
{
    const QString action = undoing ? QStringLiteral("Impossible d'annuler cette action")
                                   : QStringLiteral("Impossible de rétablir cette action");
    const QString why = reason.trimmed().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason.trimmed());
    return QStringLiteral("%1%2. Elle est retirée de l'historique\u00A0; les autres actions restent disponibles.")
        .arg(action, why);
}

void UnifiedHistoryManager::clear()
{
    // Moved out first so that a command destructor reaching the history sees it empty already.
    Stack undone = std::move(undo_stack_);
    Stack redone = std::move(redo_stack_);
    undo_stack_.clear();
    redo_stack_.clear();
    undone.clear();
    redone.clear();
    notify_actions();
}

int UnifiedHistoryManager::remove_entries_if(const std::function<bool(const UnifiedCommand &)> &predicate)
{
    Stack dropped;
    for (Stack *stack : { &undo_stack_, &redo_stack_ }) {
        Stack kept;
        for (auto &entry : *stack)
            (predicate(*entry) ? dropped : kept).push_back(std::move(entry));
        *stack = std::move(kept);
    }
    const int count = int(dropped.size());
    dropped.clear();
    if (count > 0)
        notify_actions();
    return count;
}

int UnifiedHistoryManager::remove_entries_touching(const QSet<QString> &record_ids)
{
    if (record_ids.isEmpty())
        return 0;
    const auto touches = [&record_ids](const std::unique_ptr<UnifiedCommand> &entry) {
        if (!entry->command())
            return false;
        const QStringList touched = entry->command()->touched_record_ids();
        return std::any_of(
            touched.begin(), touched.end(), [&record_ids](const QString &id) { return record_ids.contains(id); });
    };
    // Each entry was made on what the entries below it left: below the nearest touching entry
    // (older ones on the undo stack, later ones on the redo stack) none would meet the project it
    // was made on, so they go with it.
    Stack dropped;
    for (Stack *stack : { &undo_stack_, &redo_stack_ }) {
        const auto nearest = std::find_if(stack->rbegin(), stack->rend(), touches);
        if (nearest == stack->rend())
            continue;
        const auto end = nearest.base();
        std::move(stack->begin(), end, std::back_inserter(dropped));
        stack->erase(stack->begin(), end);
    }
    const int count = int(dropped.size());
    dropped.clear();
    if (count > 0) {
        logger().debug(QStringLiteral("%1 entrée(s) de l'historique retirée(s) avec leurs objets").arg(count));
        notify_actions();
    }
    return count;
}

void UnifiedHistoryManager::notify_actions()
{
    if (update_actions_)
        update_actions_();
}

void UnifiedHistoryManager::notify_actions_keeping_failure() noexcept
{
    // The command's own failure is the one the caller must see.
    try {
        notify_actions();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Erreur lors de la mise à jour des actions annuler/rétablir : %1")
                           .arg(QString::fromUtf8(e.what())));
    } catch (...) {
        logger().error(QStringLiteral("Erreur inconnue lors de la mise à jour des actions annuler/rétablir"));
    }
}

void UnifiedHistoryManager::mark_changed()
{
    context_.mark_as_unsaved();
    context_.mark_autosave_dirty();
}

#include "moc_unified_history_manager.cpp"
