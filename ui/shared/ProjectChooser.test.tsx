import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { ProjectChooser } from './ProjectChooser';

const PROJECTS = [
  { id: 'w', name: 'Website', color: '#ff0000' },
  { id: 'm', name: 'Mobile app', color: null },
  { id: 'a', name: 'Analytics', color: null },
];

function setup(props: Partial<Parameters<typeof ProjectChooser>[0]> = {}) {
  const onChange = vi.fn();
  const user = userEvent.setup();
  render(
    <>
      <ProjectChooser projects={PROJECTS} value={null} onChange={onChange} {...props} />
      <p>outside</p>
    </>,
  );
  return { onChange, user };
}

const options = () => screen.getAllByRole('option').map((o) => o.textContent);

describe('ProjectChooser', () => {
  it('shows the placeholder, opens into the search box with recent first', async () => {
    const { user } = setup({ recentIds: ['m'] });
    const button = screen.getByRole('button', { name: /^Project:/ });
    expect(button).toHaveAttribute('title', 'Select a project');
    await user.click(button);
    expect(screen.getByRole('combobox')).toHaveFocus();
    expect(options()).toEqual(['Mobile app', 'Analytics', 'Website']);
    expect(screen.getByText('Recent')).toBeInTheDocument();
    expect(screen.getByText('All projects')).toBeInTheDocument();
  });

  it('moves with the arrows, stops at the ends and picks with Enter', async () => {
    const { user, onChange } = setup({ allowNone: true });
    await user.click(screen.getByRole('button', { name: /^Project:/ }));
    await user.keyboard('{ArrowUp}{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}{Enter}');
    expect(onChange).toHaveBeenCalledWith('w');
    expect(screen.queryByRole('listbox')).toBeNull();
    await user.click(screen.getByRole('button', { name: /^Project:/ }));
    await user.keyboard('{Enter}');
    expect(onChange).toHaveBeenLastCalledWith(null);
  });

  it('searches, says when nothing matches, ignores Enter then and empties on close', async () => {
    const { user, onChange } = setup();
    await user.click(screen.getByRole('button', { name: /^Project:/ }));
    await user.keyboard('APP');
    expect(options()).toEqual(['Mobile app']);
    await user.keyboard('zz');
    expect(screen.getByText('No projects match “APPzz”.')).toBeInTheDocument();
    await user.keyboard('{Enter}');
    expect(onChange).not.toHaveBeenCalled();
    await user.click(screen.getByText('outside'));
    expect(screen.queryByRole('listbox')).toBeNull();
    await user.click(screen.getByRole('button', { name: /^Project:/ }));
    expect(screen.getByRole('combobox')).toHaveValue('');
  });

  it('picks by pointer and closes on Escape without picking', async () => {
    const { user, onChange } = setup({ value: 'a', label: 'Filter by project' });
    const button = screen.getByRole('button', { name: 'Filter by project: Analytics' });
    expect(button).toHaveTextContent('Analytics');
    await user.click(button);
    expect(
      within(screen.getByRole('listbox')).getByRole('option', { name: 'Analytics' }),
    ).toHaveAttribute('aria-selected', 'true');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(button).toHaveFocus();
    await user.click(button);
    await user.click(screen.getByRole('option', { name: 'Mobile app' }));
    expect(onChange).toHaveBeenCalledWith('m');
  });

  it('is disabled with an empty project list', () => {
    render(<ProjectChooser projects={[]} value={null} onChange={() => {}} />);
    expect(screen.getByRole('button', { name: /^Project:/ })).toBeDisabled();
  });
});
