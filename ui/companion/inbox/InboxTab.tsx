// The `inbox` tab: the header with the unread count and "Mark all read", then the list. A click
// on a row marks it read and opens where it points.

import { inboxCountText } from '../../core/companionFeed';
import { track } from '../../core/track';
import { useMainWindow } from '../../state/mainWindowApi';
import { useCompanionFeed } from '../../state/useCompanionFeed';
import { useSettings } from '../../state/useSettings';
import { ViewHeader } from '../mainWindow/ViewHeader';
import { InboxList } from './InboxList';
import { useOpenInboxItem } from './useOpenInboxItem';

export function InboxTab() {
  const api = useMainWindow();
  const [settings] = useSettings();
  const feed = useCompanionFeed(api.client, api.session.org_id, settings.pollSeconds);
  const open = useOpenInboxItem(feed);

  const markAll = () => {
    track('inbox_marked_read', { count: feed.unread });
    void feed.markAllRead();
  };

  return (
    <>
      {api.layout.wide ? (
        <ViewHeader title="Inbox" count={inboxCountText(feed.unread, feed.unreadCapped)}>
          {feed.unread > 0 ? (
            <button type="button" className="button-secondary button-small" onClick={markAll}>
              Mark all read
            </button>
          ) : null}
        </ViewHeader>
      ) : null}
      <InboxList
        notifications={feed.notifications}
        loading={feed.loading}
        errorText={feed.errorText}
        onOpen={open}
      />
    </>
  );
}
