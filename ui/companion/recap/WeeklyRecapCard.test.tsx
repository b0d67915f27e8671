import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { recapHeadline } from '../../core/reminders';
import { WeeklyRecapCard } from './WeeklyRecapCard';

describe('weekly recap card', () => {
  it('shows the headline and both tiles, and dismisses', async () => {
    const onDismiss = vi.fn();
    const figures = { myDone: 4, agentDone: 2, total: 6, headline: recapHeadline(4, 2) };
    render(<WeeklyRecapCard figures={figures} onDismiss={onDismiss} />);
    const card = screen.getByRole('region', {
      name: 'This week, you closed 4 tasks and your agents closed 2.',
    });
    expect(card).toHaveTextContent('You closed4');
    expect(card).toHaveTextContent('Your agents2');
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });
});
