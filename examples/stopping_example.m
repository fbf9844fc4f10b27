% STOPPING_EXAMPLE  Three ways for a run to end: a target, a cap, and convergence.
%
% Setting 'fitness_target' (or a convergence level) switches its test on beside the
% generations test; 'stop' switches one test on and all the others off. A run ends before
% the next generation as soon as one test holds. The record keeps its planned rows: those of
% generations that did not run are 0, and a run that goes on past 'generations' (with that
% test off) gets a row for every generation it ran.

base = {'defaults', ''; 'length', 40; 'population', 30; 'seed', 4; 'progress_interval', 0};

% 1. Until 36 of 40 bits are set, however many generations that takes.
[best, record] = tarnel('count_ones', [base; {'stop', 'fitness_target'; 'fitness_target', 36}]);
reached = nnz(record(:, 1));
fprintf('target alone: %g ones at generation %d\n', record(reached, 2), reached);
assert(record(reached, 2) >= 36 && all(record(1:reached - 1, 2) < 36), 'the target run did not stop at the target');
assert(sum(best) == record(reached, 2), 'best is not the member that reached the target');

% 2. The same target beside a cap of 200 generations: the run stops at the target, the other
%    rows stay 0.
[best, record] = tarnel('count_ones', [base; {'generations', 200; 'fitness_target', 36}]);
ran = nnz(record(:, 1));
fprintf('target and cap: %d of %d planned generations ran\n', ran, size(record, 1));
after = record(ran + 1:end, :);
assert(size(record, 1) == 200 && ran == reached && all(after(:) == 0), ...
       'the capped run did not stop at the same generation');

% 3. Until the pool's fitness has converged (standard deviation at most 0.5), at most 300
%    generations. A child replaces a member only when it is better ('if_improved'), so the
%    pool closes in on its best.
[best, record, fval, population, scores] = tarnel('count_ones', ...
    [base; {'generations', 300; 'replacement_condition', 'if_improved'; 'fitness_convergence_level', 0.5}]);
ran = nnz(record(:, 1));
fprintf('convergence: stopped after %d generations, best %g, worst %g, standard deviation %.3f\n', ...
        ran, record(ran, 2), record(ran, 3), std(scores, 1));
assert(ran > 0 && ran < 300, 'the convergence test did not end the run (%d generations)', ran);
assert(std(scores, 1) <= 0.5, 'the run stopped before its pool converged');
