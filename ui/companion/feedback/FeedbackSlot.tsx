// The feedback form in the main window, which holds its busy, sent and error state and sends
// the draft through the session's client.

import { feedbackSubmission, type FeedbackDraft } from '../../core/feedback';
import { failureMessage } from '../../core/serviceError';
import { useMainWindow } from '../../state/mainWindowApi';
import { FeedbackForm } from './FeedbackForm';

export function FeedbackSlot({ onClose }: { onClose(): void }) {
  const { client, state, dispatch } = useMainWindow();
  const { busy, sent, error } = state.feedback;

  const submit = async (draft: FeedbackDraft) => {
    dispatch({ type: 'feedback', change: { busy: true, error: null } });
    try {
      await client.submitFeedback(feedbackSubmission(draft, state.appVersion, navigator.userAgent));
      dispatch({ type: 'feedback', change: { sent: true } });
    } catch (err) {
      dispatch({ type: 'feedback', change: { error: failureMessage(err, 'send feedback') } });
    } finally {
      dispatch({ type: 'feedback', change: { busy: false } });
    }
  };

  return (
    <FeedbackForm
      busy={busy}
      sent={sent}
      error={error}
      onSubmit={(draft) => void submit(draft)}
      onClose={onClose}
    />
  );
}
