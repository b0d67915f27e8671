import { render, screen } from '@testing-library/react';
import { PersonAvatar } from './Avatar';

describe('person avatar', () => {
  it.each<[string, number | undefined, string, string]>([
    ['no size given', undefined, '32px', '12.8px'],
    ['a 20 px comment author', 20, '20px', '8px'],
    ['a 28 px header', 28, '28px', '11.2px'],
  ])('%s: initials at 40 %% of the size', (_, size, box, font) => {
    render(<PersonAvatar name="Dana Whitfield" {...(size === undefined ? {} : { size })} />);
    const avatar = screen.getByRole('img', { name: 'Dana Whitfield' });
    expect(avatar.style.width).toBe(box);
    expect(avatar.style.height).toBe(box);
    expect(avatar.style.fontSize).toBe(font);
  });

  it('a picture takes the same default size', () => {
    render(<PersonAvatar name="  Dana  " picture="data:image/png;base64,AA==" />);
    const picture = screen.getByRole('img', { name: 'Dana' });
    expect(picture).toHaveAttribute('width', '32');
    expect(picture).toHaveAttribute('height', '32');
  });

  it('is named "Unknown" without a name', () => {
    render(<PersonAvatar name="  " />);
    expect(screen.getByRole('img', { name: 'Unknown' })).toBeInTheDocument();
  });
});
