% BITSTRING_EXAMPLE  Evolve a 40-bit string towards all ones (the OneMax problem).
%
% Each gene is one bit, so the fitness function receives a column of 0s and 1s
% and returns how many are 1. The default normalisation "direct" maximises.

config = {'population',  '30';
          'generations', '60';
          'length',      '40';
          'seed',        '11'};
[best, record] = tarnel('count_ones', config);

fprintf('best chromosome: %s\n', sprintf('%d', best));
fprintf('ones in the best chromosome: %d of %d\n', sum(best), numel(best));
fprintf('best fitness at generation 1: %g, at generation %d: %g\n', ...
        record(1, 2), record(end, 1), record(end, 2));
