% BITSTRING_EXAMPLE  Evolve a 40-bit string towards all ones (the OneMax problem).
%
% Each gene is one bit, so the fitness function receives a column of 0s and 1s
% and returns how many are 1. The default normalisation "direct" maximises.

config = {'defaults',    '';
          'population',  '30';
          'generations', '60';
          'length',      '40';
          'seed',        '11'};
[best, record] = tarnel('count_ones', config);

fprintf('best chromosome: %s\n', sprintf('%d', best));
fprintf('ones in the best chromosome: %d of %d\n', sum(best), numel(best));
fprintf('best fitness at generation 1: %g, at generation %d: %g\n', ...
        record(1, 2), record(end, 1), record(end, 2));

assert(isequal(size(best), [40 1]) && all(best == 0 | best == 1), 'best is not a column of 40 bits');
assert(sum(best) == record(end, 2), 'best has %d ones, the record says %g', sum(best), record(end, 2));
assert(record(end, 2) > record(1, 2) && sum(best) >= 32, 'OneMax did not improve: %g -> %g', ...
       record(1, 2), record(end, 2));
