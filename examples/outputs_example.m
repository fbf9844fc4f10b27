% OUTPUTS_EXAMPLE  All five results of a call, and a fresh start with {'defaults', ''}.
%
%   [best, record, fval, population, scores] = tarnel(...)
% best is the best chromosome, record one row [generation, best, worst] per generation,
% fval the raw fitness of best, population the final pool (one column per member) and
% scores the raw fitness of each member. Settings stay in force from one call to the next;
% a first row {'defaults', ''} starts a call from the settings of a freshly loaded module,
% the generation counter included, so the call gives the same result wherever it is made.

peak = @(x) 1 / (1 + sum((x - [0.3; -0.6; 0.2]) .^ 2));  % largest, 1, at the peak
config = {'defaults', '';
          'datatype', 'real';
          'length', 3;
          'population', 12;
          'generations', 25;
          'seed', 8;
          'progress_interval', 0};
[best, record, fval, population, scores] = tarnel(peak, config);
fprintf('best %s, fval %.6f; population %d x %d, scores %d x %d\n', mat2str(best', 4), fval, ...
        size(population), size(scores));

assert(isequal(size(population), [3 12]) && isequal(size(scores), [12 1]), 'population or scores has the wrong size');
assert(fval == peak(best) && fval == max(scores) && fval == record(end, 2), 'fval is not the best score');
for m = 1:12
  assert(scores(m) == peak(population(:, m)), 'score %d is not the fitness of column %d', m, m);
end

% Another call changes settings, and the generation counter goes on from 25 to 35 ...
[other, other_record] = tarnel(peak, {'population', 20; 'mutation', 'gaussian'; 'generations', 10});
fprintf('a second call without defaults: generations %d to %d\n', other_record(1, 1), other_record(end, 1));
assert(other_record(1, 1) == 26, 'the generation counter did not go on');

% ... and {'defaults', ''} gives the first call's result again.
[again, again_record] = tarnel(peak, config);
assert(isequal(again, best) && isequal(again_record, record), 'defaults did not start afresh');
fprintf('the first call again, after defaults: the same best and record\n');
