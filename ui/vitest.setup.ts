import '@testing-library/jest-dom/vitest';

import { configure } from '@testing-library/react';

// The machine is shared: give findBy and waitFor room before they give up.
configure({ asyncUtilTimeout: 5_000 });
